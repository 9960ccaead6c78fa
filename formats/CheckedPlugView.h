#pragma once

// The editor's view as the host gets it: the framework's view behind a
// wrapper that checks the calls carrying sizes and scales. The editor has
// one size (it does not resize), so the framework would otherwise take any
// size or scale a host sends: a 100000-pixel window or a scale of 100 makes
// its next repaint allocate a backing image whose size overflows an int,
// and a scale of 0 or NaN asks the host for an empty or negative window.
// - onSize: only the editor's own size (the one getSize answers) is taken.
// - setContentScaleFactor: only scales a screen can have (minScale to
//   maxScale) reach the framework, which also keeps the last one for the
//   next view; others are refused and not kept.
// Everything else goes to the framework's view unchanged. The framework
// names its own view when it asks the host's frame for a new size; the
// frame we give it names this wrapper instead, as that is the view the
// host knows. Message thread, as IPlugView.
//
// Included by CheckedVst3Wrapper.cpp after the framework's VST3 headers.

#include <atomic>
#include <cmath>

namespace checkedvst3
{
using namespace Steinberg;

// Screens run from 100 % to 300 % (a few 8K panels offer 400 %); half size is
// left for hosts that scale down. At 4 the 760-pixel editor already needs
// 3040 pixels, more than the height of any screen sold.
constexpr float minScale = 0.5f;
constexpr float maxScale = 4.0f;

class CheckedPlugView final : public IPlugView, public IPlugViewContentScaleSupport
{
public:
    // Takes over the caller's reference to the framework's view.
    explicit CheckedPlugView (IPlugView* frameworkView) : frame (*this), view (frameworkView, false)
    {
        view->queryInterface (IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&scaling));
        if (scaling != nullptr)
            scaling->release(); // the view holds itself; a second reference would keep it alive
    }

    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override { return view->isPlatformTypeSupported (type); }
    tresult PLUGIN_API attached (void* parent, FIDString type) override { return view->attached (parent, type); }
    tresult PLUGIN_API removed() override { return view->removed(); }
    tresult PLUGIN_API onWheel (float distance) override { return view->onWheel (distance); }
    tresult PLUGIN_API onKeyDown (char16 key, int16 keyCode, int16 modifiers) override { return view->onKeyDown (key, keyCode, modifiers); }
    tresult PLUGIN_API onKeyUp (char16 key, int16 keyCode, int16 modifiers) override { return view->onKeyUp (key, keyCode, modifiers); }
    tresult PLUGIN_API getSize (ViewRect* size) override { return view->getSize (size); }
    tresult PLUGIN_API onFocus (TBool state) override { return view->onFocus (state); }
    tresult PLUGIN_API canResize() override { return view->canResize(); }
    tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override { return view->checkSizeConstraint (rect); }

    tresult PLUGIN_API onSize (ViewRect* newSize) override
    {
        ViewRect own;
        if (newSize == nullptr || view->getSize (&own) != kResultTrue)
            return kResultFalse;
        if (newSize->getWidth() != own.getWidth() || newSize->getHeight() != own.getHeight())
            return kResultFalse;
        return view->onSize (newSize);
    }

    tresult PLUGIN_API setFrame (IPlugFrame* hostFrame) override
    {
        frame.host = hostFrame;
        return view->setFrame (hostFrame != nullptr ? &frame : nullptr);
    }

    tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override
    {
        if (scaling == nullptr)
            return kNotImplemented;
        if (! (std::isfinite (factor) && factor >= minScale && factor <= maxScale))
            return kResultFalse;
        return scaling->setContentScaleFactor (factor);
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugView::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            return found (static_cast<IPlugView*> (this), obj);
        if (FUnknownPrivate::iidEqual (iid, IPlugViewContentScaleSupport::iid) && scaling != nullptr)
            return found (static_cast<IPlugViewContentScaleSupport*> (this), obj);
        // Whatever else the framework's view offers, it offers itself.
        return view->queryInterface (iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;
        if (remaining == 0)
            delete this;
        return remaining;
    }

private:
    // The frame the framework's view talks to: the host's frame, with this
    // wrapper named as the view to resize. Other interfaces (on Linux the
    // host's run loop) are the host frame's own.
    struct Frame final : public IPlugFrame
    {
        explicit Frame (CheckedPlugView& wrapper) : owner (wrapper) {}

        tresult PLUGIN_API resizeView (IPlugView*, ViewRect* newSize) override
        {
            return host != nullptr ? host->resizeView (&owner, newSize) : kResultFalse;
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
                return found (static_cast<IPlugFrame*> (this), obj);
            if (host == nullptr)
            {
                *obj = nullptr;
                return kNoInterface;
            }
            return host->queryInterface (iid, obj);
        }

        // Lives as long as the wrapper, which outlives the framework's view.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        CheckedPlugView& owner;
        IPlugFrame* host = nullptr;
    };

    template <typename Interface>
    static tresult found (Interface* object, void** obj)
    {
        object->addRef();
        *obj = object;
        return kResultOk;
    }

    ~CheckedPlugView() = default;

    std::atomic<uint32> refCount { 1 };
    // Declared before the framework's view and so destroyed after it: the
    // view never outlives the frame it was given.
    Frame frame;
    juce::VSTComSmartPtr<IPlugView> view;
    IPlugViewContentScaleSupport* scaling = nullptr;
};
} // namespace checkedvst3
