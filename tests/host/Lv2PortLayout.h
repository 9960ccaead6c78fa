/*
 * Finds the port numbers of the built LV2 bundle in its Turtle description, so that code driving
 * the plug-in directly can connect ports without fixed indices. The first call of lv2Ports() loads
 * the bundle into a lilv world of its own, copies the numbers out and frees that world; later
 * calls return the same static object.
 */
#pragma once

#include "HostTestSupport.h"
#include "engine/ParameterIds.h"

#include <lilv/lilv.h>
#include <lv2/resize-port/resize-port.h>

#include <array>
#include <cstdint>
#include <string>

// The ports a host finds in the built bundle's description, read once
// through lilv: indices by symbol and the atom ports' declared minimum size.
struct PortLayout
{
    std::array<uint32_t, 2> audioIn {}, audioOut {};
    uint32_t eventsIn = 0, eventsOut = 0;
    size_t eventBytes = 0;
    // Each parameter's control port, in the parameters' order.
    std::array<uint32_t, ID::count> parameters {};
};

inline const PortLayout& lv2Ports()
{
    // A function-local static is built once, on the first call, even when several threads call.
    // The result holds plain numbers, nothing that points into the freed world.
    static const PortLayout layout = [] {
        PortLayout result;
        auto* world = lilv_world_new();
        // lilv takes a bundle URI with a trailing slash; relative names in the bundle's files
        // resolve against it.
        const auto path = juce::File::addTrailingSeparator (VARNELLE_BUILT_LV2_BUNDLE);
        auto* bundle = lilv_new_file_uri (world, nullptr, path.toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        auto* uri = lilv_new_uri (world, VARNELLE_LV2_URI);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        auto* minimumSize = lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize);
        auto port = [&] (const char* symbol) {
            auto* node = lilv_new_string (world, symbol);
            const auto* found = lilv_plugin_get_port_by_symbol (plugin, node);
            lilv_node_free (node);
            return found;
        };
        // Without a plug-in of that URI the layout stays all zeros, and 0 is also a port index.
        if (plugin != nullptr)
        {
            for (uint32_t channel = 0; channel < 2; ++channel)
            {
                result.audioIn[channel] = lilv_port_get_index (plugin, port (("audio_in_" + std::to_string (channel + 1)).c_str()));
                result.audioOut[channel] = lilv_port_get_index (plugin, port (("audio_out_" + std::to_string (channel + 1)).c_str()));
            }
            for (size_t i = 0; i < ID::count; ++i)
                result.parameters[i] = lilv_port_get_index (plugin, port (ID::all[i]));
            result.eventsIn = lilv_port_get_index (plugin, port ("in"));
            result.eventsOut = lilv_port_get_index (plugin, port ("out"));
            auto* sizes = lilv_port_get_value (plugin, port ("in"), minimumSize);
            // A port that declares no minimum size gives 0 bytes.
            result.eventBytes = sizes != nullptr ? static_cast<size_t> (lilv_node_as_int (lilv_nodes_get_first (sizes))) : 0;
            lilv_nodes_free (sizes);
        }
        lilv_node_free (minimumSize);
        lilv_node_free (uri);
        lilv_node_free (bundle);
        lilv_world_free (world);
        return result;
    }();
    return layout;
}
