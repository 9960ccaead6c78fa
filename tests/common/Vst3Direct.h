/*
 * Hosts one plug-in for as long as one object lives. The constructor walks the load in a fixed
 * order: module entry, factory, the two objects, initialize, then the mutual connection, and it
 * stops at the first step that gives nothing. The connection is the last step, so isLoaded answers
 * for the whole chain. The state calls go to the component and the parameter calls to the
 * controller; both pointers are used unchecked, so callers ask isLoaded first. The destructor
 * takes the chain down in the opposite direction.
 */
#pragma once

// The smallest VST3 host there is: loads a built module with dlopen, makes
// one component and one controller through the module's factory, connects
// them, and calls them directly, so a test or a fuzz target sees every
// result code of the host-facing functions. Main thread only.

#include "Vst3Sdk.h"

#include <dlfcn.h>

#include <string>
#include <vector>

namespace direct
{
class Vst3Plugin
{
public:
    // modulePath: the bundle's Contents/x86_64-linux/*.so. isLoaded() tells.
    explicit Vst3Plugin (const std::string& modulePath)
    {
        using namespace Steinberg;
        // RTLD_NOW resolves the module's symbols here, so a missing one fails the load instead of
        // a later call.
        library = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        // The entry runs before the factory is asked for. Its answer is kept because ModuleExit is
        // only called after an entry that returned true.
        if (auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry")))
            entered = entry (library);
        auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (library, "GetPluginFactory"));
        if (getFactory == nullptr || (factory = getFactory()) == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            factory->getClassInfo (i, &info);
            const std::string category = info.category;
            if (category == kVstAudioEffectClass)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
            else if (category == kVstComponentControllerClass)
                factory->createInstance (info.cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
        }
        if (component == nullptr || controller == nullptr)
            return;
        // Both halves are initialized before they are connected, with the same host object as
        // context.
        component->initialize (&hostApplication);
        controller->initialize (&hostApplication);

        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        // A successful queryInterface hands over a reference of its own, which is why both points
        // are released below whether or not they were connected.
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
            connected = true;
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
    }

    ~Vst3Plugin()
    {
        // Each object is terminated before its release, and both go before the factory and
        // ModuleExit, since their code belongs to the module.
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();
        // The module stays mapped: the framework's statics outlive a dlclose.
    }

    bool isLoaded() const noexcept { return connected; }

    // The plug-in's own objects, for the calls the helpers here do not make.
    Steinberg::Vst::IComponent& componentInterface() { return *component; }
    Steinberg::Vst::IEditController& controllerInterface() { return *controller; }
    // dlerror clears its message when read: a second call in a row returns null.
    static const char* loadError() { return dlerror(); }

    // Only the component receives the bytes; the controller is not told of the new state.
    Steinberg::tresult setState (const void* data, size_t size)
    {
        Steinberg::MemoryStream stream (const_cast<void*> (data), static_cast<Steinberg::TSize> (size));
        return component->setState (&stream);
    }

    // Empty when the component refuses, and also when it succeeds without writing anything.
    std::vector<char> getState()
    {
        Steinberg::MemoryStream stream;
        if (component->getState (&stream) != Steinberg::kResultOk)
            return {};
        const auto* data = stream.getData();
        // Copies the range between the two pointers before the stream and its buffer go.
        return { data, data + stream.getSize() };
    }

    Steinberg::int32 parameterCount() { return controller->getParameterCount(); }

    // As a host's automation does: the controller tells the processor.
    void setNormalized (Steinberg::int32 parameterIndex, Steinberg::Vst::ParamValue value)
    {
        // Callers count parameters by index while the controller's setters take an ID, so the info
        // translates one to the other. An index the controller rejects changes nothing.
        Steinberg::Vst::ParameterInfo info {};
        if (controller->getParameterInfo (parameterIndex, info) == Steinberg::kResultOk)
            controller->setParamNormalized (info.id, value);
    }

    Steinberg::tresult valueByString (Steinberg::int32 parameterIndex, Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& value)
    {
        Steinberg::Vst::ParameterInfo info {};
        // A rejected index leaves value untouched.
        if (controller->getParameterInfo (parameterIndex, info) != Steinberg::kResultOk)
            return Steinberg::kInvalidArgument;
        return controller->getParamValueByString (info.id, text, value);
    }

private:
    struct HostApplication final : Steinberg::Vst::IHostApplication
    {
        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
        {
            // An empty name, terminated at its first character.
            name[0] = 0;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            // Plug-ins ask here for host-made objects such as messages; this host makes none.
            return Steinberg::kResultFalse;
        }
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid)
                || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IHostApplication::iid))
            {
                *obj = this;
                return Steinberg::kResultOk;
            }
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        // Lives as long as the plug-in: no counting.
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    // A member, so it is still alive when the destructor's body terminates the objects that were
    // given its address.
    HostApplication hostApplication;
    void* library = nullptr;
    bool entered = false;
    bool connected = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
};
} // namespace direct
