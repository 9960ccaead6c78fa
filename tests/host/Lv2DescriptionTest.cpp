/*
 * Loads the built LV2 bundle into lilv and checks its RDF statements without instantiating the
 * plug-in. Each test builds its own Lv2Description, which holds a fresh lilv world, then asks
 * either for statements about a subject URI or for facts about the plug-in's ports. One table of
 * expected units and scales serves both the parameter test and the port test, and its row order is
 * also the expected port order. Nodes that a test creates are freed before the world they came
 * from.
 */
#include "HostTestSupport.h"
#include "engine/ParameterIds.h"

#include <juce_lv2_config.h>
#include <lilv/lilv.h>

#include <algorithm>
#include <memory>
#include <vector>

// What an LV2 host reads from the built bundle's description, read through
// lilv as hosts read it: the plug-in's class, each parameter's unit and scale,
// (the presets are loaded through the framework's LV2 hosting elsewhere).
namespace
{
// Owns the lilv world. The plugin pointer refers to data inside that world, so it is valid only
// while this object lives.
class Lv2Description
{
public:
    Lv2Description()
    {
        // LV2 bundle URIs name a directory and must end in a slash, otherwise lilv would resolve
        // the bundle's manifest against the parent directory.
        const auto path = juce::File::addTrailingSeparator (juce::File (VARNELLE_BUILT_LV2_BUNDLE).getFullPathName());
        auto* bundle = lilv_new_file_uri (world, nullptr, path.toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        auto* uri = node (VARNELLE_LV2_URI);
        // The result belongs to the world and is not freed here. It is null when the bundle does
        // not declare this URI, so tests assert on it before asking about ports.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        // lilv reads the description (dsp.ttl) on the first question about
        // the plug-in's data, as hosts do.
        if (plugin != nullptr)
            lilv_node_free (lilv_plugin_get_name (plugin));
    }
    ~Lv2Description() { lilv_world_free (world); }

    // The one value of subject's property, as text ("" when there is none).
    juce::String get (const juce::String& subject, const char* property) const
    {
        auto* s = node (subject);
        auto* p = node (property);
        // The null object is a wildcard. lilv returns a node the caller owns, or null without a
        // match, so the text is copied into the juce::String before the node is freed.
        auto* value = lilv_world_get (world, s, p, nullptr);
        const juce::String text = value != nullptr ? lilv_node_as_string (value) : "";
        lilv_node_free (value);
        lilv_node_free (p);
        lilv_node_free (s);
        return text;
    }

    // Asks for one exact statement, which suits properties that may carry several values, such as
    // rdf:type or portProperty, where get would return just one of them. The object is matched as
    // a URI, never as a literal.
    bool has (const juce::String& subject, const char* property, const char* object) const
    {
        auto* s = node (subject);
        auto* p = node (property);
        auto* o = node (object);
        const bool present = lilv_world_ask (world, s, p, o);
        lilv_node_free (o);
        lilv_node_free (p);
        lilv_node_free (s);
        return present;
    }

    // Initialised here, before the constructor body runs, because that body already loads the
    // bundle into it.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

    // Makes a new node that the caller must free with lilv_node_free while the world still exists.
    LilvNode* node (const juce::String& uri) const { return lilv_new_uri (world, uri.toRawUTF8()); }
};

const char* const rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
// A prefix: a row's short unit name is appended, so "ms" becomes the full URI ending in
// "units#ms".
const char* const unitsNs = "http://lv2plug.in/ns/extensions/units#";
const char* const portProperty = "http://lv2plug.in/ns/lv2core#portProperty";
const char* const logarithmic = "http://lv2plug.in/ns/ext/port-props#logarithmic";
} // namespace

TEST (Lv2Description, ThePluginIsADelay)
{
    Lv2Description description;
    ASSERT_NE (description.plugin, nullptr);
    EXPECT_TRUE (description.has (VARNELLE_LV2_URI, rdfType, "http://lv2plug.in/ns/lv2core#DelayPlugin"));
}

namespace
{
// Row order matters: the port test expects row i at the i-th port after the enabled port.
const struct
{
    // Serves both as the last part of the parameter's URI and as the symbol of its port.
    const char* id;
    const char* unit; // in the units extension; "" for none
    bool logarithmic;
} expected[] = {
    { ID::time, "ms", false },      { ID::echo, "pc", false },       { ID::mix, "pc", false },
        { ID::pingPong, "", false },    { ID::memory, "pc", false },     { ID::burn, "pc", false },
        { ID::sync, "", false },        { ID::glideDown, "", false },    { ID::glideUp, "", false },
        { ID::glideDown2, "", false },  { ID::glideDown3, "", false },   { ID::glideUp2, "", false },
        { ID::glideUp3, "", false },    { ID::output, "db", false },     { ID::filterHp, "hz", true },
        { ID::filterLp, "hz", true },   { ID::width, "pc", false },      { ID::squish, "", false },
        { ID::jumpVol, "pc", false },
};
// A parameter added without a row fails to compile. It also keeps expected[i] in bounds where the
// port test counts up to ID::count.
static_assert (std::size (expected) == ID::count);
} // namespace

TEST (Lv2Description, ParametersCarryTheirUnitsAndScale)
{
    Lv2Description description;
    for (const auto& parameter : expected)
    {
        SCOPED_TRACE (parameter.id);
        const auto uri = juce::String (VARNELLE_LV2_URI) + ":" + parameter.id;
        // Must stop the test here: with a wrong URI the lookups below would give "" and false,
        // exactly what a row without unit or logarithmic scale expects, and they would pass
        // without checking anything.
        ASSERT_TRUE (description.has (uri, rdfType, "http://lv2plug.in/ns/lv2core#Parameter"));
        const juce::String unit (parameter.unit);
        // An empty unit must expect "" explicitly, since joining it to the prefix would give the
        // bare namespace instead.
        EXPECT_EQ (description.get (uri, "http://lv2plug.in/ns/extensions/units#unit"), unit.isEmpty() ? "" : unitsNs + unit);
        EXPECT_EQ (description.has (uri, portProperty, logarithmic), parameter.logarithmic);
    }
}

// Hosts show the maintainer's links (lv2info: "Author Homepage", "Author
// Email"). A link that resolves to a file of the bundle, as an empty "<>"
// does, would show the description's own path as the maker's address.
TEST (Lv2Description, MaintainerLinksNeverPointAtAFile)
{
    Lv2Description description;
    ASSERT_NE (description.plugin, nullptr);

    // Established first because the loops below report nothing when they find no people.
    auto* name = lilv_plugin_get_author_name (description.plugin);
    ASSERT_NE (name, nullptr) << "no maintainer";
    EXPECT_STREQ (lilv_node_as_string (name), "Ombrin Plugins");
    lilv_node_free (name);

    const char* const foaf = "http://xmlns.com/foaf/0.1/";
    const char* const people[] = { "http://usefulinc.com/ns/doap#maintainer", "http://usefulinc.com/ns/doap#developer" };
    const char* const links[] = { "homepage", "mbox", "page", "weblog", "img", "depiction", "logo" };
    auto* pluginUri = description.node (VARNELLE_LV2_URI);
    for (const auto* role : people)
    {
        auto* rolePredicate = description.node (role);
        // Collects every object of the statement. Without a match the loop body does not run.
        auto* persons = lilv_world_find_nodes (description.world, pluginUri, rolePredicate, nullptr);
        LILV_FOREACH (nodes, p, persons)
        {
            // Borrowed from persons, so it is not freed. It is passed on as a node rather than as
            // text because a person may be a blank node, which has no URI to look up.
            const auto* person = lilv_nodes_get (persons, p);
            for (const auto* link : links)
            {
                auto* predicate = description.node (juce::String (foaf) + link);
                auto* values = lilv_world_find_nodes (description.world, person, predicate, nullptr);
                LILV_FOREACH (nodes, v, values)
                {
                    // Relative references are already resolved against the description's file when
                    // lilv parses it, so checking the scheme is enough to catch them.
                    const juce::String value (lilv_node_as_string (lilv_nodes_get (values, v)));
                    EXPECT_FALSE (value.startsWithIgnoreCase ("file:")) << role << " foaf:" << link << " is " << value;
                }
                lilv_nodes_free (values);
                lilv_node_free (predicate);
            }
        }
        lilv_nodes_free (persons);
        lilv_node_free (rolePredicate);
    }
    lilv_node_free (pluginUri);
}

// Hosts that know only ports (Audacity, lv2file, ecasound) find each
// parameter as a control input port: symbol, range, default and unit as the
// parameter's, switches as toggles, choices as whole-numbered enumerations
// with a scale point per entry. The parameters themselves are no longer
// announced as properties, so hosts that know both list each control once.
TEST (Lv2Description, EveryParameterIsAControlPortAsTheParameterIs)
{
    Lv2Description description;
    ASSERT_NE (description.plugin, nullptr);
    const auto* plugin = description.plugin;
    auto* inputPort = description.node (LV2_CORE__InputPort);
    auto* controlPort = description.node (LV2_CORE__ControlPort);
    auto* unitPredicate = description.node ("http://lv2plug.in/ns/extensions/units#unit");
    auto* enabled = description.node ("http://lv2plug.in/ns/lv2core#enabled");
    const auto* enabledPort = lilv_plugin_get_port_by_designation (plugin, inputPort, enabled);
    ASSERT_NE (enabledPort, nullptr);
    // Parameter ports follow the enabled port without a gap. With enabled at index 6, the 19
    // parameters would take 7 to 25 and the plug-in would have 26 ports.
    const auto firstIndex = lilv_port_get_index (plugin, enabledPort) + 1;
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), firstIndex + ID::count);

    // Reads a numeric lv2core property of the parameter itself, to compare with its port. A
    // missing property gives "" and so reads as 0.
    const auto number = [&] (const juce::String& subject, const char* property) {
        return description.get (subject, (juce::String ("http://lv2plug.in/ns/lv2core#") + property).toRawUTF8()).getFloatValue();
    };
    // Switches and choices are recognised from the parameter's own description, not from the
    // table. The totals catch a property missing from both parameter and port, where the
    // comparisons in the loop would still agree.
    int switches = 0, choices = 0;
    for (uint32_t i = 0; i < ID::count; ++i)
    {
        const auto& parameter = expected[i];
        SCOPED_TRACE (parameter.id);
        // Port symbols are string literals, so this cannot be a URI node from node().
        auto* symbol = lilv_new_string (description.world, parameter.id);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (lilv_port_get_index (plugin, port), firstIndex + i);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, inputPort) && lilv_port_is_a (plugin, port, controlPort));

        const auto uri = juce::String (VARNELLE_LV2_URI) + ":" + parameter.id;
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        // Fills in new nodes that the caller frees. One that the port does not state stays null,
        // hence the check before any is read.
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE (defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
        EXPECT_EQ (lilv_node_as_float (defaultValue), number (uri, "default"));
        EXPECT_EQ (lilv_node_as_float (minimum), number (uri, "minimum"));
        EXPECT_EQ (lilv_node_as_float (maximum), number (uri, "maximum"));
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

        auto* units = lilv_port_get_value (plugin, port, unitPredicate);
        const juce::String unit (parameter.unit);
        // A port without a unit yields no nodes and is read as "", which matches a row with an
        // empty unit.
        EXPECT_EQ (units != nullptr ? juce::String (lilv_node_as_uri (lilv_nodes_get_first (units))) : juce::String(),
                   unit.isEmpty() ? "" : unitsNs + unit);
        lilv_nodes_free (units);

        const auto hasProperty = [&] (const char* property) {
            auto* node = description.node (property);
            const bool present = lilv_port_has_property (plugin, port, node);
            lilv_node_free (node);
            return present;
        };
        const bool isSwitch = description.has (uri, portProperty, LV2_CORE__toggled);
        // Toggled takes precedence, so a parameter is counted once at most, and a switch's port
        // must not be marked as an enumeration.
        const bool isChoice = ! isSwitch && description.has (uri, portProperty, LV2_CORE__enumeration);
        switches += isSwitch ? 1 : 0;
        choices += isChoice ? 1 : 0;
        EXPECT_EQ (hasProperty (logarithmic), parameter.logarithmic);
        EXPECT_EQ (hasProperty (LV2_CORE__toggled), isSwitch);
        EXPECT_EQ (hasProperty (LV2_CORE__enumeration), isChoice);
        EXPECT_EQ (hasProperty (LV2_CORE__integer), isChoice);

        // A choice's entries at 0, 1, 2, ... in the parameter's own units.
        auto* points = lilv_port_get_scale_points (plugin, port);
        const auto pointCount = points != nullptr ? lilv_scale_points_size (points) : 0u;
        if (isChoice)
        {
            // Entries start at 0, so a maximum of 3 needs four scale points.
            EXPECT_EQ (static_cast<float> (pointCount), number (uri, "maximum") + 1.0f);
            std::vector<float> values;
            LILV_FOREACH (scale_points, p, points)
                values.push_back (lilv_node_as_float (lilv_scale_point_get_value (lilv_scale_points_get (points, p))));
            // lilv promises no order for scale points. Once sorted, each value must equal its
            // index, which rules out gaps and duplicates: 0, 1, 1, 3 fails at index 2.
            std::sort (values.begin(), values.end());
            for (size_t v = 0; v < values.size(); ++v)
                EXPECT_EQ (values[v], static_cast<float> (v));
        }
        lilv_scale_points_free (points);
    }
    // PING PONG and the six glide arrows; SYNC and SQUISH.
    EXPECT_EQ (switches, 7);
    EXPECT_EQ (choices, 2);

    auto* pluginUri = description.node (VARNELLE_LV2_URI);
    for (const char* announcement : { "http://lv2plug.in/ns/ext/patch#writable", "http://lv2plug.in/ns/ext/patch#readable" })
    {
        auto* predicate = description.node (announcement);
        // The null object matches any value, so a single announced parameter is enough to fail the
        // check.
        auto* values = lilv_world_find_nodes (description.world, pluginUri, predicate, nullptr);
        EXPECT_EQ (lilv_nodes_size (values), 0u) << announcement;
        lilv_nodes_free (values);
        lilv_node_free (predicate);
    }
    lilv_node_free (pluginUri);
    lilv_node_free (enabled);
    lilv_node_free (unitPredicate);
    lilv_node_free (controlPort);
    lilv_node_free (inputPort);
}
