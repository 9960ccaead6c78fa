#include "HostTestSupport.h"
#include "engine/ParameterIds.h"

#include <juce_lv2_config.h>
#include <lilv/lilv.h>

#include <memory>

// What an LV2 host reads from the built bundle's description, read through
// lilv as hosts read it: the plug-in's class, each parameter's unit and scale,
// (the presets are loaded through the framework's LV2 hosting elsewhere).
namespace
{
class Lv2Description
{
public:
    Lv2Description()
    {
        const auto path = juce::File::addTrailingSeparator (juce::File (VARNELLE_BUILT_LV2_BUNDLE).getFullPathName());
        auto* bundle = lilv_new_file_uri (world, nullptr, path.toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        auto* uri = node (VARNELLE_LV2_URI);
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
        auto* value = lilv_world_get (world, s, p, nullptr);
        const juce::String text = value != nullptr ? lilv_node_as_string (value) : "";
        lilv_node_free (value);
        lilv_node_free (p);
        lilv_node_free (s);
        return text;
    }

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

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

    LilvNode* node (const juce::String& uri) const { return lilv_new_uri (world, uri.toRawUTF8()); }
};

const char* const rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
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

TEST (Lv2Description, ParametersCarryTheirUnitsAndScale)
{
    const struct
    {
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
    static_assert (std::size (expected) == ID::count);

    Lv2Description description;
    for (const auto& parameter : expected)
    {
        SCOPED_TRACE (parameter.id);
        const auto uri = juce::String (VARNELLE_LV2_URI) + ":" + parameter.id;
        ASSERT_TRUE (description.has (uri, rdfType, "http://lv2plug.in/ns/lv2core#Parameter"));
        const juce::String unit (parameter.unit);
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
        auto* persons = lilv_world_find_nodes (description.world, pluginUri, rolePredicate, nullptr);
        LILV_FOREACH (nodes, p, persons)
        {
            const auto* person = lilv_nodes_get (persons, p);
            for (const auto* link : links)
            {
                auto* predicate = description.node (juce::String (foaf) + link);
                auto* values = lilv_world_find_nodes (description.world, person, predicate, nullptr);
                LILV_FOREACH (nodes, v, values)
                {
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
