/*
 * Turns a command line into one offline render through a hosted plug-in, or into a listing, a demo
 * file or a saved state. parseArguments() fills an Options without touching the plug-in; run()
 * then checks the files, loads the plug-in, restores its state, applies the settings, renders
 * block by block and puts the outputs in place. That order matters: settings must follow the state
 * they override and precede the render. Errors travel back as messages, and runRenderCommand()
 * prints them and picks the exit status.
 */
#include "RenderCommand.h"

#include "AudioFiles.h"
#include "Automation.h"
#include "DemoSignal.h"
#include "HostedParameters.h"
#include "HostedPlugin.h"
#include "NumberText.h"
#include "OfflineRender.h"
#include "OutputFile.h"
#include "engine/TempoSync.h"
#include "state/SafeXml.h"

#include <cstring>
#include <optional>

namespace host
{
namespace
{
// These limits are inclusive at both ends. The two sample rates also bound an input file's own
// rate when --sample-rate is not given.
constexpr int maxBlockSize = 65536;
constexpr double minSampleRate = 1000.0, maxSampleRate = 1000000.0;
constexpr double maxTailSeconds = 3600.0;
constexpr double maxBpm = 999.0;

// --preset and --set, applied in the order given.
struct SettingStep
{
    // Null for a --set step. applySteps() chooses its call by this pointer, so id and value count
    // only when it is null.
    const FactoryPreset* preset = nullptr;
    juce::String id, value;
};

// What the command line asked for, before a file is opened. An empty optional means the option was
// not given, and run() then falls back, for example to the file's own rate or the default bundle.
struct Options
{
    std::optional<juce::String> plugin; // a bundle's path or an LV2 URI
    std::optional<juce::File> stateIn, stateOut, demoOut;
    std::vector<SettingStep> steps;
    std::vector<TimedSetting> automation; // --at, in the order given
    std::optional<double> sampleRate, bpm;
    int blockSize = 512;
    double tailSeconds = 0.0;
    bool mono = false, listParams = false, listPresets = false, quiet = false, bench = false, help = false;
    // IN, then OUT; parseArguments() refuses a third.
    juce::StringArray files;
};

// A usage error: one line for stderr, exit status 2.
struct UsageError
{
    juce::String message;
};

// getChildFile() takes an absolute path as it is, so only a relative one is joined to the working
// directory.
juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Both bounds are allowed. When the text is refused, error is set and the returned value means
// nothing, so callers must look at error before they use it.
double numberOption (const juce::String& option, const juce::String& text, double minimum, double maximum, juce::String& error)
{
    double value = 0.0;
    if (! parseNumber (text, value) || value < minimum || value > maximum)
        error = option + ": \"" + text + "\" is not a number from " + numberText (minimum) + " to " + numberText (maximum);
    return value;
}

// Goes through the arguments once, left to right, and returns the first error or an empty string.
// A single-valued option given twice keeps its last value, while --preset, --set and --at add to
// their lists. After an error the options are only partly filled and must not be used.
juce::String parseArguments (const std::vector<juce::String>& arguments, Options& options)
{
    static const juce::StringArray withValue { "--plugin", "--set", "--at", "--preset", "--state", "--save-state", "--sample-rate",
                                               "--block", "--bpm", "--tail", "--generate-demo" };
    static const juce::StringArray flags { "--mono", "--list-params", "--list-presets", "--quiet", "--bench", "--help" };

    juce::String error;
    bool endOfOptions = false;
    for (size_t i = 0; i < arguments.size() && error.isEmpty(); ++i)
    {
        const auto& argument = arguments[i];
        if (endOfOptions)
        {
            options.files.add (argument);
            continue;
        }
        if (argument == "--")
        {
            // What follows are files, even when named like options.
            endOfOptions = true;
            continue;
        }
        if (argument == "-h")
        {
            options.help = true;
            continue;
        }
        // A single dash does not make an option: apart from "-h", a word such as "-x" counts as a
        // file name.
        if (! argument.startsWith ("--"))
        {
            options.files.add (argument);
            continue;
        }

        // Only the first "=" splits, so "--set=time=420" gives the option "--set" and the value
        // "time=420". Without a "=" the option is the whole argument and the value is empty until
        // the next argument supplies it.
        const auto option = argument.upToFirstOccurrenceOf ("=", false, false);
        const bool inlineValue = argument.containsChar ('=');
        juce::String value = argument.fromFirstOccurrenceOf ("=", false, false);

        if (flags.contains (option))
        {
            // The test is for the sign, not for text after it, so "--quiet=" is refused as well.
            if (inlineValue)
                return option + " takes no value";
            // The option is compared with all six names, and |= keeps what earlier arguments
            // switched on.
            options.mono |= option == "--mono";
            options.listParams |= option == "--list-params";
            options.listPresets |= option == "--list-presets";
            options.quiet |= option == "--quiet";
            options.bench |= option == "--bench";
            options.help |= option == "--help";
            continue;
        }
        if (! withValue.contains (option))
            return "unknown option " + option + " (see --help)";
        if (! inlineValue)
        {
            if (i + 1 >= arguments.size())
                return option + " needs a value (see --help)";
            // The next argument is taken whatever it looks like: "--save-state --quiet" names a
            // file called "--quiet". The increment keeps the loop from reading it again as an
            // option.
            value = arguments[++i];
        }

        if (option == "--plugin")
            options.plugin = value;
        else if (option == "--state")
            options.stateIn = fileArgument (value);
        else if (option == "--save-state")
            options.stateOut = fileArgument (value);
        else if (option == "--generate-demo")
            options.demoOut = fileArgument (value);
        else if (option == "--preset")
        {
            // Looked up while parsing, so an unknown name stops the command before a plug-in is
            // loaded. The step holds only the pointer, so the preset must outlive the options.
            const auto* preset = findFactoryPreset (value);
            if (preset == nullptr)
                return "unknown preset \"" + value + "\" (--list-presets shows the " + juce::String (factoryPresetCount) + " names)";
            options.steps.push_back ({ preset, {}, {} });
        }
        else if (option == "--set")
        {
            // The ID is trimmed but the value is kept as typed, and it may hold further "=" signs.
            // "time=" passes here with an empty value, which is left for HostedParameters::set()
            // to judge; "=420" fails for want of an ID.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! value.containsChar ('=') || id.isEmpty())
                return "--set wants ID=VALUE, got \"" + value + "\"";
            options.steps.push_back ({ nullptr, id, value.fromFirstOccurrenceOf ("=", false, false) });
        }
        else if (option == "--at")
        {
            // Parsed without the plug-in, which is not loaded yet; run() later hands the list to
            // scheduleAutomation() together with the parameters and the render's length.
            TimedSetting setting;
            if (auto message = parseTimedSetting (value, setting); message.isNotEmpty())
                return message;
            options.automation.push_back (setting);
        }
        else if (option == "--sample-rate")
        {
            // A refused number still lands in the option. That does no harm, because error ends
            // the loop and the callers then drop the whole Options.
            options.sampleRate = numberOption (option, value, minSampleRate, maxSampleRate, error);
            // A WAV file's header holds whole hertz: a fractional rate would
            // run the plug-in at one rate and stamp OUT with another.
            if (error.isEmpty() && *options.sampleRate != std::floor (*options.sampleRate))
                error = "--sample-rate: \"" + value + "\" is not a whole number of Hz";
        }
        else if (option == "--bpm")
            options.bpm = numberOption (option, value, 0.0, maxBpm, error);
        else if (option == "--tail")
            options.tailSeconds = numberOption (option, value, 0.0, maxTailSeconds, error);
        else if (option == "--block")
        {
            const double block = numberOption (option, value, 1.0, maxBlockSize, error);
            if (error.isEmpty() && block != std::floor (block))
                error = "--block: \"" + value + "\" is not a whole number";
            // Refused values stay out of the int: they may be far outside its range.
            if (error.isEmpty())
                options.blockSize = static_cast<int> (block);
        }
    }
    // The plug-in takes a tempo of 1 BPM or less as no tempo at all.
    if (error.isEmpty() && options.bpm.has_value() && ! tempo::isUsableBpm (*options.bpm))
        error = "--bpm: the tempo must be above 1";
    // Counted after the loop, so an error in an option is reported first. With three files or more
    // the message names the third.
    if (error.isEmpty() && options.files.size() > 2)
        error = "too many files: \"" + options.files[2] + "\" (see --help)";
    return error;
}

// Draws "[#####.....]  50%" on stderr once a render has run for a second.
class ProgressBar
{
public:
    // Holds a reference to the stream, which must outlive the bar: the destructor may still write
    // to it when a render is left early.
    ProgressBar (std::ostream& stream, bool enabled) : err (stream), active (enabled) {}
    ~ProgressBar() { finish(); }

    void update (double fraction)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        // Nothing is drawn in the first second, then at most one bar per 100 ms. A fraction of 1
        // skips that spacing so that the full bar appears, but still not within the first second.
        if (! active || now - startMs < 1000.0 || (now - lastDrawMs < 100.0 && fraction < 1.0))
            return;
        lastDrawMs = now;
        constexpr int width = 40;
        // A fraction of 0.5 fills 20 of the 40 places. The clamp keeps both string lengths from
        // going negative, which the casts to size_t would turn into huge counts.
        const int filled = juce::jlimit (0, width, static_cast<int> (fraction * width));
        err << "\rrendering [" << std::string (static_cast<size_t> (filled), '#') << std::string (static_cast<size_t> (width - filled), '.')
            << "] " << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%" << std::flush;
        shown = true;
    }

    void finish()
    {
        // The bar takes 57 columns (11 for the label and bracket, 40 for the marks, 6 for the
        // rest), so 60 spaces cover it. Clearing shown makes a second call, such as the
        // destructor's, write nothing.
        if (shown)
            err << "\r" << std::string (60, ' ') << "\r" << std::flush;
        shown = false;
    }

private:
    std::ostream& err;
    bool active;
    bool shown = false;
    double startMs = juce::Time::getMillisecondCounterHiRes();
    double lastDrawMs = 0.0;
};

void listPresets (std::ostream& out)
{
    for (const auto& preset : factoryPresets)
        out << preset.name << "\n";
}

void listParameters (const HostedParameters& parameters, std::ostream& out)
{
    struct Row { juce::String cells[6]; };
    // The headings are an ordinary first row, so they count towards the column widths too.
    std::vector<Row> rows { { { "#", "ID", "NAME", "DEFAULT", "RANGE", "NOW" } } };
    for (const auto& view : parameters.all())
        rows.push_back ({ { juce::String (view.index), view.id, view.name, view.defaultText(), view.rangeText(), view.currentText() } });

    // First pass: the widest cell of each column, in characters and not bytes, so that names
    // beyond ASCII are padded by the same count.
    int widths[6] {};
    for (const auto& row : rows)
        for (int column = 0; column < 6; ++column)
            widths[column] = std::max (widths[column], row.cells[column].length());

    for (const auto& row : rows)
    {
        juce::String line;
        // The index is aligned right and the other columns left, two spaces apart; trimEnd() below
        // drops the padding that the last column leaves.
        for (int column = 0; column < 6; ++column)
            line << (column == 0 ? row.cells[column].paddedLeft (' ', widths[column]) : row.cells[column].paddedRight (' ', widths[column]))
                 << (column < 5 ? "  " : "");
        out << line.trimEnd() << "\n";
    }
}

// The first usage error of the steps, which stop there.
juce::String applySteps (const std::vector<SettingStep>& steps, HostedParameters& parameters)
{
    // A later step overrides an earlier one on the same parameter. When a step fails, those before
    // it stay applied to the plug-in.
    for (const auto& step : steps)
    {
        const auto message = step.preset != nullptr ? parameters.apply (*step.preset) : parameters.set (step.id, step.value);
        if (message.isNotEmpty())
            return message;
    }
    return {};
}

// Why a run stopped and the exit status that goes with it. The functions that return it as an
// optional give std::nullopt for success.
struct Failure
{
    int status;
    juce::String message;
};

// A render must not write over its own input, or two outputs over each
// other: the names are compared with links followed, and by inode where
// the files exist, so hard links count too.
std::optional<Failure> checkDistinctFiles (const Options& options, const std::optional<juce::File>& in, const std::optional<juce::File>& out)
{
    struct Named
    {
        const char* role;
        std::optional<juce::File> file;
        // Whether the run replaces this file; a pair can clash only if at least one of the two is
        // written.
        bool written;
    };
    // The order counts: updatesState below finds --state and --save-state by their positions, 2
    // and 3.
    const Named files[] = {
        { "IN", in, false },
        { "OUT", out, true },
        { "--state", options.stateIn, false },
        { "--save-state", options.stateOut, true },
    };
    // Starting j at i + 1 visits each of the six pairs once. Four of them can clash: IN with OUT,
    // IN with --save-state, OUT with --state and OUT with --save-state.
    for (size_t i = 0; i < std::size (files); ++i)
        for (size_t j = i + 1; j < std::size (files); ++j)
        {
            const auto& a = files[i];
            const auto& b = files[j];
            // Reading twice is harmless, and --state with --save-state updates a state in place.
            const bool updatesState = i == 2 && j == 3;
            if (! a.file.has_value() || ! b.file.has_value() || (! a.written && ! b.written) || updatesState)
                continue;
            if (identify (*a.file).sameFileAs (identify (*b.file)))
                return Failure { exitUsage, juce::String (a.role) + " and " + b.role + " name the same file (" + b.file->getFullPathName()
                                                + "), which the render would overwrite" };
        }
    return std::nullopt;
}

// The rates the engine of a plug-in this tool knows works at.
std::optional<juce::Range<double>> supportedRates (const juce::PluginDescription& description)
{
    // The name alone is not enough; the maker or the URI must match as well. For another plug-in
    // the range is unknown, and run() leaves out its warning.
    if (description.name == "Varnelle" && (description.manufacturerName == "Ombrin Plugins" || description.fileOrIdentifier == VARNELLE_PLUGIN_URI))
        return juce::Range<double> (8000.0, 384000.0);
    return std::nullopt;
}

std::optional<Failure> readStateFile (const juce::File& file, juce::MemoryBlock& blob)
{
    if (! file.existsAsFile())
        return Failure { exitFailure, "cannot read state " + file.getFullPathName() + ": no such file" };
    if (! file.loadFileAsData (blob))
        return Failure { exitFailure, "cannot read state " + file.getFullPathName() };
    // Refused before the plug-in is loaded, so restoreState() is never given an empty blob.
    if (blob.isEmpty())
        return Failure { exitFailure, "state " + file.getFullPathName() + " is empty" };
    return std::nullopt;
}

// Does one render, listing or state save and returns the first failure. Options, names, the state
// and the targets are checked before the costlier plug-in load, and no target is replaced until
// the render has succeeded. OUT is finished before the state is written, so a failure in saving
// the state leaves the new OUT in place.
std::optional<Failure> run (const Options& options, CommandStreams& streams)
{
    const bool hasInput = options.files.size() >= 1;
    const bool hasOutput = options.files.size() == 2;
    // Without IN there is still work for --list-params, or for --save-state, which then stores
    // just the settings. --bench does not count here, since it needs audio to measure.
    if (! hasInput && ! options.listParams && ! options.stateOut.has_value())
        return Failure { exitUsage, "missing IN and OUT (see --help)" };
    // IN alone will do for --bench, which can render without storing the result, and for
    // --list-params, which does not open it. --save-state does not lift the need for OUT once IN
    // is given.
    if (hasInput && ! hasOutput && ! options.bench && ! options.listParams)
        return Failure { exitUsage, "missing OUT (see --help)" };
    if (! options.automation.empty() && (! hasInput || options.listParams))
        return Failure { exitUsage, "--at changes parameters during a render: give IN (see --help)" };

    const auto inFile = hasInput ? fileArgument (options.files[0]) : juce::File();
    const auto outFile = hasOutput ? fileArgument (options.files[1]) : juce::File();
    if (auto clash = checkDistinctFiles (options, hasInput ? std::optional<juce::File> (inFile) : std::nullopt,
                                         hasOutput ? std::optional<juce::File> (outFile) : std::nullopt))
        return clash;

    juce::MemoryBlock stateBlob;
    if (options.stateIn.has_value())
        if (auto failure = readStateFile (*options.stateIn, stateBlob))
            return failure;

    // Tested up front so that a long render does not end at a target that could never be written.
    // Opening and committing can still fail later and report their own reasons.
    for (const auto& target : { hasOutput ? std::optional<juce::File> (outFile) : std::nullopt, options.stateOut })
        if (target.has_value())
            if (auto problem = checkWritableTarget (*target); problem.isNotEmpty())
                return Failure { exitFailure, problem };

    juce::String error;
    std::unique_ptr<juce::AudioFormatReader> reader;
    // --list-params leaves IN unopened, so the reader stays null there, as it does when no IN is
    // given.
    if (hasInput && ! options.listParams)
    {
        juce::String warning;
        reader = openAudioFile (inFile, error, warning);
        if (reader == nullptr)
            return Failure { exitFailure, error };
        if (warning.isNotEmpty())
            streams.err << "varnelle-render: warning: " << warning.toStdString() << "\n";
        // A rate from --sample-rate was checked while parsing and replaces the file's, so the
        // file's own rate matters only without it.
        if (! options.sampleRate.has_value() && (reader->sampleRate < minSampleRate || reader->sampleRate > maxSampleRate))
            return Failure { exitFailure, inFile.getFullPathName() + " has a sample rate of " + numberText (reader->sampleRate)
                                              + " Hz; the renderer runs at " + numberText (minSampleRate) + " to " + numberText (maxSampleRate)
                                              + " Hz (--sample-rate SR runs the file at SR)" };
    }

    // Only the default bundle is tested here, which lets the message suggest a remedy; for
    // --plugin the reason comes from HostedPlugin::load().
    if (! options.plugin.has_value() && ! defaultBundle().exists())
        return Failure { exitFailure, "no plug-in at " + defaultBundle().getFullPathName() + " (build Varnelle_VST3 or pass --plugin WHICH)" };
    auto plugin = options.plugin.has_value() ? HostedPlugin::load (*options.plugin, error) : HostedPlugin::load (defaultBundle(), error);
    if (plugin == nullptr)
        return Failure { exitFailure, error };

    // Without a reader, stereo is assumed: a listing or a plain state save gets a stereo instance
    // unless --mono asks otherwise.
    const int fileChannels = reader != nullptr ? static_cast<int> (reader->numChannels) : 2;
    int pluginChannels = options.mono || fileChannels == 1 ? 1 : 2;
    // Three cases lead to a failure: a refused stereo instance, a refused mono one that --mono
    // asked for, and a mono file whose plug-in takes neither layout. Only a mono file without
    // --mono gets the second try in stereo.
    if (! plugin->useChannels (pluginChannels))
    {
        // A mono file through a plug-in without a mono layout (an LV2
        // plug-in's ports are fixed): both inputs get it, the outputs are averaged.
        if (options.mono || pluginChannels != 1 || ! plugin->useChannels (2))
            return Failure { exitFailure, plugin->description().name + " refuses a " + (pluginChannels == 1 ? "mono" : "stereo") + " instance" };
        // This is the instance's count, which --bench prints; OUT still follows fileChannels.
        pluginChannels = 2;
    }

    // As when a DAW opens a project: state first, then the settings, all
    // before prepareToPlay so that the first sample plays them.
    if (options.stateIn.has_value() && ! plugin->restoreState (stateBlob))
        return Failure { exitFailure, options.stateIn->getFullPathName() + " is not a plug-in state blob for " + plugin->description().name
                                          + " as " + plugin->description().pluginFormatName + " (write one with --save-state)" };

    HostedParameters parameters (plugin->processor());
    // A bad ID or value can show up only now that the plug-in is loaded, yet it counts as a usage
    // error with status 2, like those found while parsing.
    if (const auto message = applySteps (options.steps, parameters); message.isNotEmpty())
        return Failure { exitUsage, message };

    if (options.listParams)
    {
        // Listed after the state and the steps, so the NOW column shows their effect.
        listParameters (parameters, streams.out);
        return std::nullopt;
    }

    if (reader != nullptr)
    {
        RenderSettings settings;
        // The samples are not resampled, so another rate changes the duration: one second of a
        // 44100 Hz file run at 48000 Hz lasts about 0.919 s in OUT.
        settings.sampleRate = options.sampleRate.value_or (reader->sampleRate);
        // juce::Range::contains() leaves out the end of the range, so the top rate, 384000 Hz, is
        // compared on its own to avoid a false warning.
        if (const auto rates = supportedRates (plugin->description()); rates.has_value() && ! rates->contains (settings.sampleRate)
                                                                         && settings.sampleRate != rates->getEnd())
        {
            // At 768000 Hz the clipped rate is 384000 and the factor printed is 0.5; at 4000 Hz it
            // is 8000 and the factor 2.
            const double engineRate = rates->clipValue (settings.sampleRate);
            streams.err << "varnelle-render: warning: " << plugin->description().name.toStdString() << " runs at "
                        << numberText (rates->getStart()).toStdString() << " to " << numberText (rates->getEnd()).toStdString()
                        << " Hz; at " << numberText (settings.sampleRate).toStdString() << " Hz its engine works as at "
                        << numberText (engineRate).toStdString() << " Hz, so its times and frequencies in OUT are off by a factor of "
                        << numberText (engineRate / settings.sampleRate).toStdString() << "\n";
        }
        settings.blockSize = options.blockSize;
        settings.bpm = options.bpm;
        // Rounded to whole frames at the rate of the run, not the file's: 0.5 s at 44100 Hz gives
        // 22050. It must be set before the automation is scheduled, which needs the full length.
        settings.tailFrames = static_cast<juce::int64> (std::llround (options.tailSeconds * settings.sampleRate));
        // The length passed is input plus tail, because a change may fall in the tail. A time of
        // 2.5 s at 48000 Hz is frame 120000.
        if (auto message = scheduleAutomation (options.automation, parameters, settings.sampleRate,
                                               reader->lengthInSamples + settings.tailFrames, settings.automation);
            message.isNotEmpty())
            return Failure { exitUsage, message };

        // Stays unopened when there is no OUT, as with --bench; the write function below then
        // reports success for each block and stores nothing.
        FloatWavOutput output;
        // Opened with the file's channel count and not the instance's, so a stereo file through a
        // mono instance still gives a stereo OUT.
        if (hasOutput && ! output.open (outFile, settings.sampleRate, fileChannels, error))
            return Failure { exitFailure, error };

        // The two true flags ask JUCE's reader for the left and the right channel. Both functions
        // go by the frame count they are passed and not by the buffer's size, and both hold
        // references to locals, so they must not outlive this block.
        auto read = [&] (juce::AudioBuffer<float>& block, juce::int64 start, int frames)
        { return reader->read (&block, 0, frames, start, true, true); };
        auto write = [&] (const juce::AudioBuffer<float>& block, int frames)
        { return ! hasOutput || output.write (block, frames); };

        // Without a terminal on stderr the bar stays off, so a redirected log is not filled with
        // carriage returns.
        ProgressBar progressBar (streams.err, streams.errIsTerminal && ! options.quiet);
        RenderStats stats;
        error = renderOffline (plugin->processor(), fileChannels, reader->lengthInSamples, settings, read, write,
                               [&] (double fraction) { progressBar.update (fraction); }, stats);
        // Wipes the bar before the summary or an error is printed, which would otherwise land on
        // the same line.
        progressBar.finish();
        // The write function can only answer true or false, so the render's error does not say why
        // storing failed. The output's own failure gives that reason and takes its place.
        if (error.isNotEmpty() && output.failure().isNotEmpty())
            error = output.failure();
        // Skipped after a failed render, so that a partial result does not become OUT. A failed
        // commit reports through error, which the next test reads.
        if (error.isEmpty() && hasOutput)
            output.commit (error);
        if (error.isNotEmpty())
            return Failure { exitFailure, error };

        // The duration at the rate of the run, counted from the frames really rendered.
        const double audioSeconds = static_cast<double> (stats.framesRendered) / settings.sampleRate;
        if (options.bench)
        {
            // 10 s of audio in 0.5 s of CPU gives a factor of 20 and a share of 100 / 20 = 5 %. If
            // no CPU time was measured, both are printed as 0, which avoids a division by zero.
            const double factor = stats.processCpuSeconds > 0.0 ? audioSeconds / stats.processCpuSeconds : 0.0;
            streams.out << "rendered " << numberText (audioSeconds).toStdString() << " s of audio at "
                        << numberText (settings.sampleRate).toStdString() << " Hz, " << pluginChannels << " channel(s), block "
                        << settings.blockSize << "\n"
                        << "CPU time in processBlock: " << juce::String (stats.processCpuSeconds, 3).toStdString() << " s\n"
                        << "realtime factor: " << juce::String (factor, 1).toStdString() << " (seconds of audio per second of CPU)\n"
                        << "share of one core at " << numberText (settings.sampleRate).toStdString() << " Hz: "
                        << juce::String (factor > 0.0 ? 100.0 / factor : 0.0, 2).toStdString() << " %\n";
        }
        if (hasOutput && ! options.quiet)
            streams.out << "wrote " << outFile.getFullPathName().toStdString() << " (" << numberText (audioSeconds).toStdString()
                        << " s, " << numberText (settings.sampleRate).toStdString() << " Hz, " << fileChannels << " channel(s))\n";
    }

    // Reached only when the render, if there was one, succeeded. The state is taken from the
    // plug-in as the render left it, not as the settings first set it.
    if (options.stateOut.has_value())
    {
        if (! replaceFileContent (*options.stateOut, plugin->saveState(), error))
            return Failure { exitFailure, error };
        if (! options.quiet)
            streams.out << "saved state " << options.stateOut->getFullPathName().toStdString() << "\n";
    }
    return std::nullopt;
}
} // namespace

// Tries three places in order. The last is returned without a test, so a caller must check that it
// exists, as run() does.
juce::File defaultBundle()
{
    // An installed program renders through the bundle installed with it
    // (PREFIX/bin and PREFIX/lib/vst3, as the package lays them out). Its
    // folder comes from /proc/self/exe: the framework's answer is the name
    // it was started by, a bare "varnelle-render" when found on PATH.
    const juce::File self ("/proc/self/exe");
    // Where /proc is not mounted the link cannot be read, and the framework's answer is used after
    // all.
    const auto program = self.isSymbolicLink() ? self.getLinkedTarget()
                                               : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto programFolder = program.getParentDirectory();
    // getChildFile() resolves the "..", so a program in /usr/bin looks for
    // /usr/lib/vst3/Varnelle.vst3.
    const auto installed = programFolder.getChildFile ("../lib/vst3/Varnelle.vst3");
    if (installed.isDirectory())
        return installed;

    // Run from a build tree (the tool, the tests, the fuzz targets): the bundle
    // that build made. The tree is the nearest folder above the program that
    // holds a CMakeCache.txt, so no path of the build machine is compiled in.
    for (auto folder = programFolder; ! folder.isRoot(); folder = folder.getParentDirectory())
    {
        // The walk goes up one folder at a time and stops before the root, which is not searched
        // itself.
        if (folder.getChildFile ("CMakeCache.txt").existsAsFile())
        {
            const auto built = folder.getChildFile (VARNELLE_BUNDLE_IN_BUILD_TREE);
            if (built.isDirectory())
                return built;
            // The nearest build tree settles the search even if its bundle has not been built, so
            // the bundle of a tree further out is never picked up by mistake.
            break;
        }
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile ("Varnelle.vst3");
}

// The demo's length and tempo are inserted from their constants. The other limits, such as 65536
// for --block or 3600 for --tail, are typed into the text and must be changed along with the
// constants at the top.
juce::String renderHelpText()
{
    return juce::String (R"(usage: varnelle-render [options] IN OUT

Renders IN through a VST3 or LV2 plug-in offline, as a DAW bounces a track,
and writes OUT as a 32-bit float WAV with the channel count of IN. The
plug-in is loaded through the framework's VST3 or LV2 hosting; by default
Varnelle.vst3: the one installed with this program (../lib/vst3 from its
folder, e.g. /usr/lib/vst3), else the one the build tree it runs from made,
else ~/.vst3/Varnelle.vst3 (--plugin picks another).

IN may be WAV, AIFF or FLAC, mono or stereo, of 8-, 16-, 24- or 32-bit
integer or 32-bit float samples, at 1000 to 1000000 Hz; other sample
formats are refused by name. Ogg Vorbis and MP3 are not built in. A file
that holds less audio than its header declares renders what it holds, with
a warning; one that holds none, or a FLAC file with a frame that does not
decode before its end, is refused. A mono file gets a mono-to-mono
instance; a stereo file a stereo one (--mono: a mono instance fed the
average of both channels, its output written to both). A plug-in without a
mono layout (LV2 plug-ins have fixed ports) renders a mono file in stereo:
both inputs get it and the two outputs are averaged.

OUT is written to a temporary file and renamed, so it is only replaced when
the render succeeded (a render stopped by Ctrl-C or a kill removes the
temporary); --save-state is written the same way. A symbolic link is
followed and the file it points to replaced; a device or a pipe (/dev/null,
a FIFO) is written through once the render is done; a folder, a disk or a
socket is refused. IN, OUT, --state and --save-state must name different
files (--state and --save-state may name one, to update a state).

Settings, applied before the plug-in is prepared, so the first sample
already plays them:
  --state FILE         restore a state blob first, as a DAW opening a project
  --preset NAME        apply a factory preset (case-insensitive; the number
                       may be left out: "dub in a jar")
  --set ID=VALUE       set one parameter in its own units, e.g. time=420,
                       sync=5 or sync="1/4", filterHp=300, pingPong=on;
                       repeatable. ID is the plug-in's own parameter ID, as
                       --list-params shows it. --preset and --set apply in
                       the order given, so a --set after --preset
                       overrides one value.
  --save-state FILE    write the plug-in's state blob after the render (or
                       without IN and OUT: just the settings); a VST3 state
                       is the plug-in's own blob, an LV2 state Turtle text,
                       and each format restores only its own

Rendering:
  --plugin WHICH       the plug-in to load instead of the default: the path
                       of a .vst3 bundle, the path of an LV2 bundle that
                       holds one plug-in, or the URI of an installed LV2
                       plug-in (found in ~/.lv2, /usr/lib/lv2,
                       /usr/local/lib/lv2 and the folders of LV2_PATH)
  --sample-rate SR     run the plug-in at SR Hz (1000 to 1000000, whole) instead of
                       the file's rate; the samples are not resampled and
                       OUT is stamped SR
  --block N            block size, 1 to 65536 (default 512); the last block
                       may be shorter
  --mono               a mono-to-mono instance
  --bpm BPM            the tempo the host's play head reports, above 1 and
                       at most 999 (default: no tempo)
  --tail SECONDS       render this much silence past the end of IN, so the
                       echoes ring out (default 0, at most 3600)
  --at SECONDS:ID=VALUE
                       change one parameter during the render, as a host's
                       automation does: at SECONDS from the start of IN
                       (rounded to the nearest sample, before the end of IN
                       plus the tail) the block is split and the value,
                       given as for --set, reaches the plug-in from that
                       sample on; repeatable, e.g. --at 2.5:time=600
                       --at 4:squish=SQUASH
  --bench              print the realtime factor (seconds of audio per
                       second of CPU in processBlock) and the share of one
                       core; OUT may be left out
  --quiet              no progress bar (drawn on a terminal once a render
                       takes over a second) and no summary line

Information:
  --list-params        the plug-in's parameters as the host sees them: index,
                       ID, name, default, range and current value (after
                       --state, --preset and --set)
  --list-presets       the factory preset names
  --generate-demo FILE write the demo phrase (plucks and drum hits made from
                       noise and sines, )" + numberText (demoSeconds) + " s, " + numberText (demoTempoBpm) + R"( BPM, stereo, at
                       --sample-rate or 48000 Hz) as a 32-bit float WAV
  -h, --help           this text
  --                   ends the options: what follows is IN and OUT, even
                       when named like an option

Exit status: 0 success; 1 a file, the plug-in or the render failed;
2 a bad option, parameter value or preset name.
)");
}

// Only --preset and --set take effect. The other arguments are parsed as usual, so a mistake in
// them is still an error, but they are otherwise ignored, and IN and OUT are not required.
juce::String applyRenderSettings (const std::vector<juce::String>& arguments, HostedParameters& parameters)
{
    Options options;
    if (const auto error = parseArguments (arguments, options); error.isNotEmpty())
        return error;
    return applySteps (options.steps, parameters);
}

// Returns the exit status. --help, --list-presets and --generate-demo each end the command before
// run(), and when several are given the first in that order wins.
int runRenderCommand (const std::vector<juce::String>& arguments, CommandStreams streams)
{
    Options options;
    if (const auto error = parseArguments (arguments, options); error.isNotEmpty())
    {
        streams.err << "varnelle-render: " << error.toStdString() << "\n";
        return exitUsage;
    }
    if (options.help)
    {
        streams.out << renderHelpText().toStdString();
        return exitSuccess;
    }
    if (options.listPresets)
    {
        listPresets (streams.out);
        return exitSuccess;
    }
    // Needs no plug-in, and file names given beside it are ignored. The signal is made at the
    // chosen rate and stamped with the same one, so its pitch and length do not depend on it.
    if (options.demoOut.has_value())
    {
        const double rate = options.sampleRate.value_or (48000.0);
        juce::String error;
        if (! writeFloatWav (*options.demoOut, makeDemoSignal (rate), rate, error))
        {
            streams.err << "varnelle-render: " << error.toStdString() << "\n";
            return exitFailure;
        }
        if (! options.quiet)
            streams.out << "wrote " << options.demoOut->getFullPathName().toStdString() << "\n";
        return exitSuccess;
    }

    // The one place where failures of run() are printed; run() itself writes only warnings,
    // listings and results.
    if (const auto failure = run (options, streams))
    {
        streams.err << "varnelle-render: " << failure->message.toStdString() << "\n";
        return failure->status;
    }
    return exitSuccess;
}
// An empty argument is valid and gives an empty string, so the length has to be looked at too: an
// empty text from a non-empty argument means the bytes could not be taken as text, and the result
// is std::nullopt. The pointer must not be null, since strlen() reads from it.
std::optional<juce::String> argumentText (const char* bytes)
{
    const auto length = std::strlen (bytes);
    auto text = safexml::textFromUtf8 (bytes, length);
    if (text.isEmpty() && length > 0)
        return std::nullopt;
    return text;
}
} // namespace host
