#pragma once

#include "ProcessorHarness.h"

#include "editor/CorvaneEditor.h"
#include "engine/ParameterIds.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
// One step of the framework's own dispatch loop. runDispatchLoopUntil, built
// on it, needs modal loops, which the plug-in build leaves off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Lets posted messages (asynchronous key handling, repaints, window events) run.
inline void pumpMessages (int milliseconds = 20)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// An editor on a fresh processor, opened in a real desktop window, with a
// clock the test moves by hand so that reel timing needs no sleeping.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { open(); }
    void TearDown() override { close(); }

    void open()
    {
        editor = std::make_unique<CorvaneEditor> (processor, [this] { return clockMs; });
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages();
    }

    void close()
    {
        editor.reset();
        pumpMessages();
    }

    float live (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    // A host change: through the parameter's normalised interface, as automation.
    void hostSets (const char* id, float value)
    {
        harness::setParameter (processor, id, value);
    }

    // One tick of the editor's timer, `elapsedMs` after the previous one.
    void tick (double elapsedMs = 33.0)
    {
        clockMs += elapsedMs;
        editor->timerCallback();
    }

    // A left click in the middle of a component, delivered synchronously.
    static void click (juce::Component& component);

    CorvaneProcessor processor;
    double clockMs = 1000.0;
    std::unique_ptr<CorvaneEditor> editor;
};

// Mouse events delivered straight to a component, as the desktop would.
struct MouseDriver
{
    explicit MouseDriver (juce::Component& target) : component (target) {}

    void down (juce::Point<float> at)
    {
        downAt = at;
        component.mouseDown (event (at, false));
    }
    void dragTo (juce::Point<float> at) { component.mouseDrag (event (at, true)); }
    void up (juce::Point<float> at) { component.mouseUp (event (at, true)); }

    juce::MouseEvent event (juce::Point<float> at, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, downAt, now, 1, dragged);
    }

    juce::Component& component;
    juce::Point<float> downAt;
};

inline void EditorFixture::click (juce::Component& component)
{
    MouseDriver mouse (component);
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    mouse.down (centre);
    mouse.up (centre);
}

// Counts the change gestures the host sees on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& watched) : parameter (watched)
    {
        parameter.addListener (this);
    }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    int begun = 0;
    int ended = 0;
};
