#include "Lv2Plugins.h"

#include <juce_lv2_config.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <serd/serd.h>

#include <algorithm>
#include <array>
#include <set>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace host
{
namespace
{
struct WorldDeleter
{
    void operator() (LilvWorld* world) const noexcept { lilv_world_free (world); }
};
struct NodeDeleter
{
    void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
};
struct StateDeleter
{
    void operator() (LilvState* state) const noexcept { lilv_state_free (state); }
};
using World = std::unique_ptr<LilvWorld, WorldDeleter>;
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// lilv wants bundle URIs with a trailing slash.
Node bundleUri (LilvWorld* world, const juce::File& bundle)
{
    const auto path = juce::File::addTrailingSeparator (bundle.getFullPathName());
    return Node (lilv_new_file_uri (world, nullptr, path.toRawUTF8()));
}

juce::File fileFromUri (const LilvNode* uri)
{
    char* path = lilv_file_uri_parse (lilv_node_as_uri (uri), nullptr);
    if (path == nullptr)
        return {};
    const juce::File file (juce::String::fromUTF8 (path));
    lilv_free (path);
    return file;
}

// A URID map for parsing states: URIs numbered from 1 in order of first use.
class UridMap
{
public:
    LV2_URID_Map* feature() noexcept { return &map; }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        return ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1)).first->second;
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map { this, mapUri };
};

// Reads Turtle without keeping it and tells whether it read without error:
// no bad syntax (a state cut short ends mid-statement) and no prefixed name
// whose prefix is declared nowhere. Errors are noted, not printed. Keeps the
// statements, expanded, for describesPreset().
class TurtleCheck
{
public:
    explicit TurtleCheck (const char* text)
    {
        // The prefixes lilv declares itself before it reads a state.
        const std::pair<const char*, const char*> predeclared[] = {
            { "atom", LV2_ATOM_PREFIX }, { "lv2", LV2_CORE_PREFIX }, { "pset", LV2_PRESETS_PREFIX }, { "rdf", LILV_NS_RDF },
            { "rdfs", LILV_NS_RDFS },    { "state", LV2_STATE_PREFIX }, { "xsd", LILV_NS_XSD },
        };
        for (const auto& [name, uri] : predeclared)
            serd_env_set_prefix_from_strings (env, reinterpret_cast<const uint8_t*> (name), reinterpret_cast<const uint8_t*> (uri));

        auto* reader = serd_reader_new (SERD_TURTLE, this, nullptr, setBase, setPrefix, checkStatement, nullptr);
        serd_reader_set_error_sink (reader, noteError, this);
        failed |= serd_reader_read_string (reader, reinterpret_cast<const uint8_t*> (text)) != SERD_SUCCESS;
        serd_reader_free (reader);
    }
    ~TurtleCheck() { serd_env_free (env); }

    bool failed = false;

    // True when some subject is a pset:Preset and each such subject names
    // the plug-in it applies to and a symbol for each of its ports. lilv's
    // state parser reads the first preset subject without asking whether
    // there is one (and crashes when there is none), and complains on
    // stderr of the rest.
    bool describesPreset() const
    {
        std::set<std::string> presets;
        for (const auto& [subject, predicate, object] : statements)
            if (predicate == LILV_NS_RDF "type" && object == LV2_PRESETS__Preset)
                presets.insert (subject);
        const auto has = [this] (const std::string& subject, const char* predicate) {
            return std::any_of (statements.begin(), statements.end(),
                                [&] (const auto& statement) { return statement[0] == subject && statement[1] == predicate; });
        };
        for (const auto& preset : presets)
        {
            if (! has (preset, LV2_CORE_PREFIX "appliesTo"))
                return false;
            for (const auto& [subject, predicate, object] : statements)
                if (subject == preset && predicate == LV2_CORE_PREFIX "port" && ! has (object, LV2_CORE_PREFIX "symbol"))
                    return false;
        }
        return ! presets.empty();
    }

private:
    static SerdStatus setBase (void* handle, const SerdNode* uri) { return serd_env_set_base_uri (static_cast<TurtleCheck*> (handle)->env, uri); }
    static SerdStatus setPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
    {
        return serd_env_set_prefix (static_cast<TurtleCheck*> (handle)->env, name, uri);
    }
    static SerdStatus checkStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                                      const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype, const SerdNode*)
    {
        auto& check = *static_cast<TurtleCheck*> (handle);
        for (const auto* node : { subject, predicate, object, datatype })
        {
            SerdChunk prefix {}, suffix {};
            if (node != nullptr && node->type == SERD_CURIE && serd_env_expand (check.env, node, &prefix, &suffix) != SERD_SUCCESS)
            {
                check.failed = true;
                return SERD_ERR_BAD_CURIE;
            }
        }
        check.statements.push_back ({ check.key (subject), check.key (predicate), check.key (object) });
        return SERD_SUCCESS;
    }

    // A node as text that tells kinds apart: URIs expanded, blank nodes
    // after "_:", literals after a quote.
    std::string key (const SerdNode* node) const
    {
        const auto text = [] (const SerdNode& n) { return std::string (reinterpret_cast<const char*> (n.buf), n.n_bytes); };
        if (node->type == SERD_URI || node->type == SERD_CURIE)
        {
            SerdNode expanded = serd_env_expand_node (env, node);
            const auto uri = expanded.buf != nullptr ? text (expanded) : text (*node);
            serd_node_free (&expanded);
            return uri;
        }
        return (node->type == SERD_BLANK ? "_:" : "\"") + text (*node);
    }
    static SerdStatus noteError (void* handle, const SerdError*)
    {
        static_cast<TurtleCheck*> (handle)->failed = true;
        return SERD_SUCCESS;
    }

    SerdNode base = SERD_NODE_NULL;
    SerdEnv* env = serd_env_new (&base);
    std::vector<std::array<std::string, 3>> statements;
};
} // namespace

bool looksLikeUri (const juce::String& text)
{
    const auto scheme = text.upToFirstOccurrenceOf (":", false, false);
    if (scheme.length() < 2 || scheme.length() == text.length() || ! juce::CharacterFunctions::isLetter (scheme[0]))
        return false;
    if (! scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-"))
        return false;
    return ! juce::File::getCurrentWorkingDirectory().getChildFile (text).exists();
}

bool isLv2Bundle (const juce::File& folder)
{
    return folder.isDirectory() && folder.getChildFile ("manifest.ttl").existsAsFile();
}

juce::FileSearchPath lv2PathFromEnvironment()
{
    juce::FileSearchPath path;
    const auto variable = juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {});
    for (const auto& folder : juce::StringArray::fromTokens (variable, ":", ""))
        if (folder.isNotEmpty())
            path.add (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    return path;
}

juce::StringArray lv2PluginUrisIn (const juce::File& bundle, juce::String& error)
{
    juce::StringArray uris;
    if (! isLv2Bundle (bundle))
    {
        error = bundle.getFullPathName() + " is not an LV2 bundle (it has no manifest.ttl)";
        return uris;
    }

    World world (lilv_world_new());
    const auto uri = bundleUri (world.get(), bundle);
    lilv_world_load_bundle (world.get(), uri.get());

    const auto* plugins = lilv_world_get_all_plugins (world.get());
    LILV_FOREACH (plugins, i, plugins)
        uris.add (juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (lilv_plugins_get (plugins, i)))));
    return uris;
}

juce::File lv2BundleServing (const juce::String& uri, const juce::FileSearchPath& searchPath, juce::File& binary)
{
    binary = juce::File();
    World world (lilv_world_new());
    const Node path (lilv_new_string (world.get(), searchPath.toStringWithSeparator (LILV_PATH_SEP).toRawUTF8()));
    lilv_world_set_option (world.get(), LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all (world.get());

    const Node pluginUri (lilv_new_uri (world.get(), uri.toRawUTF8()));
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());
    if (plugin == nullptr)
        return {};
    if (const auto* library = lilv_plugin_get_library_uri (plugin))
        binary = fileFromUri (library);
    return fileFromUri (lilv_plugin_get_bundle_uri (plugin));
}

bool isLv2StateFor (const juce::MemoryBlock& state, const juce::String& uri)
{
    // A state is Turtle text opening with a prefix, a comment or a subject;
    // other data (a VST3 state, say) is not handed to the parser.
    const auto* bytes = static_cast<const char*> (state.getData());
    if (state.isEmpty() || std::find (bytes, bytes + state.getSize(), '\0') != bytes + state.getSize())
        return false;
    const auto first = state.toString().trimStart()[0];
    if (first != '@' && first != '<' && first != '#')
        return false;

    // lilv parses a terminated string. It restores whatever it could read
    // of damaged text, so such text is refused before it gets there.
    juce::MemoryBlock text (state);
    text.append ("", 1);
    if (const TurtleCheck check (static_cast<const char*> (text.getData())); check.failed || ! check.describesPreset())
        return false;

    World world (lilv_world_new());
    UridMap map;
    std::unique_ptr<LilvState, StateDeleter> parsed (
        lilv_state_new_from_string (world.get(), map.feature(), static_cast<const char*> (text.getData())));
    if (parsed == nullptr)
        return false;
    const auto* pluginUri = lilv_state_get_plugin_uri (parsed.get());
    return pluginUri != nullptr && juce::String::fromUTF8 (lilv_node_as_uri (pluginUri)) == uri;
}
} // namespace host
