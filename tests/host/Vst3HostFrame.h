/*
 * A plug-in view that is given a HostFrame queries it for the run loop, then registers its file
 * descriptors and timers there. From then on control comes from JUCE's message loop, which calls
 * the registered handlers back. Size requests go the other way, from the view into the frame and
 * straight back into the view, and each is recorded for a test to read. Neither class counts
 * references, so whoever creates the frame must keep it alive as long as the plug-in holds
 * pointers to it or its run loop.
 */
#pragma once

// The host's side of a VST3 plug-in view on Linux, for Vst3Direct.h: the
// frame the view asks for a new size, which resizes the view as a host does
// (it calls onSize with the size asked for), and the host's run loop,
// through which the plug-in's framework gets its events and timers. The run
// loop hands both to this process's own message loop, so a test that runs
// that loop also runs the plug-in's window. Main thread only.

#include "Vst3Direct.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <list>
#include <map>
#include <vector>

namespace direct
{
class HostRunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    ~HostRunLoop()
    {
        // The callbacks capture this, so one left registered would run on a destroyed object. The
        // timers stop in their own destructors.
        for (const auto& entry : handlers)
            juce::LinuxEventLoop::unregisterFdCallback (entry.first);
    }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;
        auto& forFd = handlers[fd];
        // One callback serves all handlers of a descriptor, so only the first handler installs it.
        // The test must come before push_back, after which the list is never empty.
        if (forFd.empty())
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int descriptor) {
                for (auto* h : handlers[descriptor])
                    h->onFDIsSet (descriptor);
            });
        forFd.push_back (handler);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        // A handler may be registered for several descriptors, so every entry is searched. One
        // that was never registered still gets kResultTrue.
        for (auto entry = handlers.begin(); entry != handlers.end();)
        {
            auto& forFd = entry->second;
            forFd.erase (std::remove (forFd.begin(), forFd.end(), handler), forFd.end());
            if (forFd.empty())
            {
                juce::LinuxEventLoop::unregisterFdCallback (entry->first);
                entry = handlers.erase (entry);
            }
            else
                ++entry;
        }
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return Steinberg::kInvalidArgument;
        // Built in place in a list, whose nodes never move, so a running timer keeps its address
        // while others come and go.
        timers.emplace_back (handler, static_cast<int> (milliseconds));
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        // Drops all timers of this handler; destroying each one stops it.
        timers.remove_if ([handler] (const Timer& timer) { return timer.handler == handler; });
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // The count is constant: release never deletes, and the owning C++ object sets the lifetime.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Timer final : private juce::Timer
    {
        Timer (Steinberg::Linux::ITimerHandler* h, int milliseconds) : handler (h) { startTimer (milliseconds); }
        ~Timer() override { stopTimer(); }
        void timerCallback() override { handler->onTimer(); }
        Steinberg::Linux::ITimerHandler* handler;
    };

    std::map<int, std::vector<Steinberg::Linux::IEventHandler*>> handlers;
    std::list<Timer> timers;
};

class HostFrame final : public Steinberg::IPlugFrame
{
public:
    struct Request
    {
        Steinberg::IPlugView* view;
        int width, height;
    };
    // Valid requests in the order they came, including those the view then refused. The view
    // pointers are not owned.
    std::vector<Request> requests;

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;
        // Recorded before onSize, so a request made from inside that call comes after this one. A
        // rectangle from left 10 to right 810 is stored as width 800.
        requests.push_back ({ view, newSize->getWidth(), newSize->getHeight() });
        return view->onSize (newSize);
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        // The run loop is a separate object, reached only through this query.
        if (iidEqual (iid, Steinberg::IPlugFrame::iid) || iidEqual (iid, Steinberg::FUnknown::iid))
            *obj = static_cast<Steinberg::IPlugFrame*> (this);
        else if (iidEqual (iid, Steinberg::Linux::IRunLoop::iid))
            *obj = &runLoop;
        else
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    HostRunLoop runLoop;
};
} // namespace direct
