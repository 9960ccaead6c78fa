#include "HostTestSupport.h"
#include "Lv2Direct.h"
#include "Lv2PortLayout.h"
#include "Vst3HostFrame.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <map>

#include <limits>

// The plug-in window as a DAW opens it. These tests need a display: CTest
// runs them apart from the others, inside tests/with-display.sh.

// The framework's own step of its message loop (the public loop functions
// need modal loops switched on, which the host library leaves off).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

// Opens the plug-in's editor in a window of its own, lets the framework
// embed the plug-in's view, and returns the editor's size.
juce::Rectangle<int> openEditor (host::HostedPlugin& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.processor().createEditorIfNeeded());
    if (editor == nullptr)
        return {};
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    runMessageLoop (500);
    const auto bounds = editor->getLocalBounds();
    editor = nullptr;
    runMessageLoop (100);
    return bounds;
}

std::unique_ptr<direct::Vst3Plugin> loadVst3Directly()
{
    auto plugin = std::make_unique<direct::Vst3Plugin> (std::string (VARNELLE_BUILT_BUNDLE) + "/Contents/x86_64-linux/Varnelle.so");
    EXPECT_TRUE (plugin->isLoaded()) << direct::Vst3Plugin::loadError();
    return plugin;
}

std::pair<int, int> sizeOf (Steinberg::IPlugView& view)
{
    Steinberg::ViewRect rect;
    if (view.getSize (&rect) != Steinberg::kResultTrue)
        return { -1, -1 };
    return { rect.getWidth(), rect.getHeight() };
}

// The plug-in's view as a VST3 host makes, frames and embeds it in a window
// of the host's own; released with the object.
struct EmbeddedView
{
    explicit EmbeddedView (direct::Vst3Plugin& plugin) : view (plugin.controllerInterface().createView ("editor"))
    {
        if (view == nullptr)
            return;
        view->setFrame (&frame);
        parent.setSize (800, 800);
        parent.addToDesktop (0);
        parent.setVisible (true);
        runMessageLoop (100);
    }

    bool attach()
    {
        const auto result = view->attached (parent.getPeer()->getNativeHandle(), Steinberg::kPlatformTypeX11EmbedWindowID);
        runMessageLoop (300);
        return result == Steinberg::kResultTrue;
    }

    ~EmbeddedView()
    {
        if (view == nullptr)
            return;
        view->removed();
        view->setFrame (nullptr);
        view->release();
        runMessageLoop (100);
    }

    Steinberg::IPlugView* view;
    direct::HostFrame frame;
    juce::Component parent;
};
} // namespace

TEST (HostEditor, OpensAtItsFixedSizeThroughTheVst3AndTheLv2)
{
    auto vst3 = loadBuiltPlugin();
    auto lv2 = loadBuiltLv2();
    ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);
    ASSERT_TRUE (lv2->processor().hasEditor());

    // The editor's fixed 760 x 760 pixels, in either format.
    EXPECT_EQ (openEditor (*vst3), juce::Rectangle<int> (760, 760));
    EXPECT_EQ (openEditor (*lv2), juce::Rectangle<int> (760, 760));
}

TEST (HostEditor, Vst3ViewTakesOnlyItsOwnSizeAndScalesAScreenCanHave)
{
    using namespace Steinberg;
    auto plugin = loadVst3Directly();
    ASSERT_TRUE (plugin->isLoaded());
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    {
        // A scale refused before the view is attached is not kept for it.
        EmbeddedView embedded (*plugin);
        ASSERT_NE (embedded.view, nullptr);
        FUnknownPtr<IPlugViewContentScaleSupport> scaling (embedded.view);
        ASSERT_TRUE (scaling);
        EXPECT_EQ (scaling->setContentScaleFactor (100.0f), kResultFalse);
        ASSERT_TRUE (embedded.attach());
        EXPECT_EQ (sizeOf (*embedded.view), std::make_pair (760, 760));
        EXPECT_EQ (embedded.view->canResize(), kResultFalse);

        // Sizes other than its own are refused; each refusal is followed by
        // repaints, which the framework's view did at the size it took.
        const struct
        {
            const char* what;
            ViewRect size;
            tresult expected;
        } sizes[] = {
            { "100000 x 100000", { 0, 0, 100000, 100000 }, kResultFalse },
            { "0 x 0", { 0, 0, 0, 0 }, kResultFalse },
            { "1 x 1", { 0, 0, 1, 1 }, kResultFalse },
            { "negative", { 0, 0, -5, -5 }, kResultFalse },
            { "one pixel wider", { 0, 0, 761, 760 }, kResultFalse },
            { "its own size", { 0, 0, 760, 760 }, kResultTrue },
            { "its own size elsewhere", { 10, 20, 770, 780 }, kResultTrue },
        };
        for (auto c : sizes)
        {
            EXPECT_EQ (embedded.view->onSize (&c.size), c.expected) << c.what;
            embedded.parent.repaint();
            runMessageLoop (50);
            EXPECT_EQ (sizeOf (*embedded.view), std::make_pair (760, 760)) << c.what;
        }

        // A size to check is answered with its own.
        ViewRect huge { 0, 0, 100000, 100000 };
        EXPECT_EQ (embedded.view->checkSizeConstraint (&huge), kResultTrue);
        EXPECT_EQ (std::make_pair (huge.getWidth(), huge.getHeight()), std::make_pair (760, 760));

        // Scales a screen cannot have are refused and change nothing; a
        // screen's scale resizes the window, through the view the host knows.
        for (const float factor : { 0.0f, -1.0f, nan, infinity, -infinity, 0.49f, 4.01f, 100.0f })
        {
            embedded.frame.requests.clear();
            EXPECT_EQ (scaling->setContentScaleFactor (factor), kResultFalse) << factor;
            runMessageLoop (50);
            EXPECT_TRUE (embedded.frame.requests.empty()) << factor;
            EXPECT_EQ (sizeOf (*embedded.view), std::make_pair (760, 760)) << factor;
        }
        for (const auto& [factor, pixels] : { std::pair { 2.0f, 1520 }, { 4.0f, 3040 }, { 0.5f, 380 }, { 1.0f, 760 } })
        {
            embedded.frame.requests.clear();
            EXPECT_EQ (scaling->setContentScaleFactor (factor), kResultTrue) << factor;
            runMessageLoop (100);
            ASSERT_FALSE (embedded.frame.requests.empty()) << factor;
            EXPECT_EQ (embedded.frame.requests.back().view, embedded.view) << factor;
            EXPECT_EQ (embedded.frame.requests.back().width, pixels) << factor;
            EXPECT_EQ (sizeOf (*embedded.view), std::make_pair (pixels, pixels)) << factor;
        }
    }

    // The next view opens at the last scale taken.
    EmbeddedView next (*plugin);
    ASSERT_NE (next.view, nullptr);
    ASSERT_TRUE (next.attach());
    EXPECT_EQ (sizeOf (*next.view), std::make_pair (760, 760));
}

namespace
{
// The port writes an LV2 editor makes through the host's write function.
struct PortWrites
{
    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (protocol == 0 && size == sizeof (float))
        {
            float value;
            std::memcpy (&value, buffer, sizeof (float));
            static_cast<PortWrites*> (controller)->values[port] = value;
        }
    }
    std::map<uint32_t, float> values;
};
} // namespace

// A change the host did not make on a port (here a restored state from
// before the ports existed; the editor's own changes take the same way)
// reaches the host's port through the editor's port writes, on the host's
// idle calls, so the host's control and automation lane follow it.
TEST (HostEditor, Lv2EditorWritesValuesTheHostDidNotSetToItsPorts)
{
    const std::string bundle = VARNELLE_BUILT_LV2_BUNDLE;
    direct::Lv2Plugin plugin (bundle + "/libVarnelle.so", bundle + "/"), source (bundle + "/libVarnelle.so", bundle + "/");
    ASSERT_TRUE (plugin.hasInstance() && source.hasInstance());
    const uint32_t timePort = lv2Ports().parameters[0];
    std::vector<float> audio (4 * 512, 0.0f);
    float time = 300.0f, sourceTime = 500.0f;
    for (auto* p : { &plugin, &source })
        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            p->connect (lv2Ports().audioIn[channel], audio.data() + channel * 512);
            p->connect (lv2Ports().audioOut[channel], audio.data() + (2 + channel) * 512);
        }
    plugin.connect (timePort, &time);
    source.connect (timePort, &sourceTime);
    plugin.activate();
    source.activate();
    plugin.run (512);
    source.run (512);
    auto state = source.save();
    state.erase (std::string (VARNELLE_LV2_URI) + ":ControlPorts");

    auto* getUi = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (plugin.libraryHandle(), "lv2ui_descriptor"));
    ASSERT_NE (getUi, nullptr);
    const auto* ui = getUi (0);
    ASSERT_NE (ui, nullptr);

    juce::Component parent;
    parent.setSize (800, 800);
    parent.addToDesktop (0);
    parent.setVisible (true);
    runMessageLoop (100);
    const LV2_Feature mapFeature { LV2_URID__map, plugin.uridMapFeature() };
    const LV2_Feature parentFeature { LV2_UI__parent, parent.getPeer()->getNativeHandle() };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, plugin.instanceHandle() };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &parentFeature, &instanceFeature, &idleFeature, nullptr };
    PortWrites writes;
    LV2UI_Widget widget = nullptr;
    auto* editor = ui->instantiate (ui, VARNELLE_LV2_URI, (bundle + "/").c_str(), &PortWrites::write, &writes, &widget, features);
    ASSERT_NE (editor, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    idle->idle (editor);
    EXPECT_TRUE (writes.values.empty()) << "nothing changed yet";

    ASSERT_EQ (plugin.restore (state), LV2_STATE_SUCCESS);
    plugin.run (512);
    for (int call = 0; call < 5; ++call)
    {
        idle->idle (editor);
        runMessageLoop (20);
    }
    ASSERT_EQ (writes.values.count (timePort), 1u);
    EXPECT_EQ (writes.values[timePort], 500.0f);
    EXPECT_EQ (writes.values.size(), 1u) << "only what changed";

    ui->cleanup (editor);
    runMessageLoop (100);
}
