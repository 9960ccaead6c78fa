// A JACK client of the test's own: it waits for the standalone application's
// ports (client "Varnelle"), plays an impulse into its two inputs and records
// its two outputs, counting the server's xruns meanwhile. The recording must
// hold the dry impulse within one period of playing it and the first echo
// 300 ms after the dry one, at the levels the same Varnelle.vst3 gives offline
// for the same impulse. Run by jack-session.sh, which starts the server and the
// application; prints one line per check and exits 0 only if all pass (77:
// skipped, when the machine was too loaded for the server to keep time).

#include "BuildPaths.h"
#include "HostedPlugin.h"
#include "OfflineRender.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;
constexpr int period = 256;
constexpr float impulseLevel = 0.5f;
constexpr double echoMs = 300.0;
// The recording: the echo, a period of graph latency and a margin.
constexpr int recordFrames = sampleRate / 2 + 4 * period;

struct Probe
{
    jack_client_t* client = nullptr;
    jack_port_t* play[2] {};
    jack_port_t* record[2] {};
    jack_port_t* canaryPlay = nullptr;   // silence through the canary and back,
    jack_port_t* canaryRecord = nullptr; // so that it sits where Varnelle sits in the graph
    std::vector<float> recorded[2] { std::vector<float> (recordFrames), std::vector<float> (recordFrames) };
    // Runs are numbered: the main thread asks for one by raising requested,
    // the audio thread starts it at its next cycle and reports it finished.
    std::atomic<int> requested { 0 };
    std::atomic<int> finished { 0 };
    std::atomic<int> xruns { 0 };
    int started = 0; // audio thread only
    int written = 0; // audio thread only
};

int process (jack_nframes_t frames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    if (probe.requested.load() != probe.started && probe.finished.load() == probe.started)
    {
        probe.started = probe.requested.load();
        probe.written = 0;
    }
    const bool running = probe.started != probe.finished.load();
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (probe.play[channel], frames));
        auto* in = static_cast<const float*> (jack_port_get_buffer (probe.record[channel], frames));
        std::fill (out, out + frames, 0.0f);
        if (! running)
            continue;
        // The impulse is the first frame of the run's first cycle.
        if (probe.written == 0)
            out[0] = impulseLevel;
        for (jack_nframes_t i = 0; i < frames && probe.written + static_cast<int> (i) < recordFrames; ++i)
            probe.recorded[channel][static_cast<size_t> (probe.written) + i] = in[i];
    }
    auto* canaryOut = static_cast<float*> (jack_port_get_buffer (probe.canaryPlay, frames));
    std::fill (canaryOut, canaryOut + frames, 0.0f);
    jack_port_get_buffer (probe.canaryRecord, frames);
    if (running)
    {
        probe.written += static_cast<int> (frames);
        if (probe.written >= recordFrames)
            probe.finished = probe.started;
    }
    return 0;
}

int countXrun (void* arg)
{
    ++static_cast<Probe*> (arg)->xruns;
    return 0;
}

int failures = 0;
constexpr int skipped = 77; // CTest's SKIP_RETURN_CODE for this test

int countOf (const juce::String& text, const juce::String& what)
{
    int count = 0;
    for (int at = text.indexOf (what); at >= 0; at = text.indexOf (at + what.length(), what))
        ++count;
    return count;
}

void check (bool ok, const char* what, const juce::String& measured)
{
    std::printf ("%s: %s (%s)\n", ok ? "ok" : "FAIL", what, measured.toRawUTF8());
    if (! ok)
        ++failures;
}

bool waitFor (const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return true;
}

int firstAbove (const std::vector<float>& audio, float threshold)
{
    for (size_t i = 0; i < audio.size(); ++i)
        if (std::abs (audio[i]) > threshold)
            return static_cast<int> (i);
    return -1;
}

int loudestBetween (const std::vector<float>& audio, int from, int to)
{
    int loudest = from;
    for (int i = from; i < to; ++i)
        if (std::abs (audio[static_cast<size_t> (i)]) > std::abs (audio[static_cast<size_t> (loudest)]))
            loudest = i;
    return loudest;
}

// The echo's area: the sum of its samples over 3 ms either side of its peak.
// Reading the tape between samples spreads an impulse over neighbouring
// samples but keeps its sum (the interpolation weights add up to 1), so the
// area does not depend on where between two samples the echo fell, while its
// peak does.
double areaAround (const std::vector<float>& audio, int centre)
{
    const int half = 3 * sampleRate / 1000;
    double sum = 0.0;
    for (int i = centre - half; i <= centre + half; ++i)
        sum += audio[static_cast<size_t> (i)];
    return sum;
}

// The same impulse through the built Varnelle.vst3 offline, in JACK's periods.
std::vector<float> offlineReference (juce::String& error)
{
    auto plugin = host::HostedPlugin::load (juce::File (VARNELLE_BUILT_BUNDLE), error);
    if (plugin == nullptr)
        return {};
    juce::AudioBuffer<float> input (2, recordFrames);
    input.clear();
    input.setSample (0, 0, impulseLevel);
    input.setSample (1, 0, impulseLevel);
    host::RenderSettings settings;
    settings.sampleRate = sampleRate;
    settings.blockSize = period;
    const auto output = host::renderBuffer (plugin->processor(), input, settings);
    return { output.getReadPointer (0), output.getReadPointer (0) + output.getNumSamples() };
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::printf ("usage: standalone_jack_probe JACKD_LOG\n");
        return 2;
    }
    const juce::File serverLog (juce::String::fromUTF8 (argv[1]));
    juce::ScopedJuceInitialiser_GUI framework;
    Probe probe;
    jack_status_t status {};
    probe.client = jack_client_open ("varnelle-probe", JackNoStartServer, &status);
    if (probe.client == nullptr)
    {
        std::printf ("FAIL: no JACK server to connect to (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }
    const char* playNames[] = { "play_1", "play_2" };
    const char* recordNames[] = { "record_1", "record_2" };
    for (int channel = 0; channel < 2; ++channel)
    {
        probe.play[channel] = jack_port_register (probe.client, playNames[channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        probe.record[channel] = jack_port_register (probe.client, recordNames[channel], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    probe.canaryPlay = jack_port_register (probe.client, "canary_play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.canaryRecord = jack_port_register (probe.client, "canary_record", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (probe.client, process, &probe);
    jack_set_xrun_callback (probe.client, countXrun, &probe);
    check (jack_get_sample_rate (probe.client) == sampleRate && jack_get_buffer_size (probe.client) == period,
           "the server runs 48 kHz in 256-frame periods",
           juce::String (jack_get_sample_rate (probe.client)) + " Hz, " + juce::String (jack_get_buffer_size (probe.client)) + " frames");
    jack_activate (probe.client);

    // The canary: a client that only copies its input to its output, wired
    // between the probe's ports as Varnelle is.
    struct Canary { jack_port_t* in = nullptr; jack_port_t* out = nullptr; } canaryPorts;
    auto* canary = jack_client_open ("varnelle-canary", JackNoStartServer, &status);
    if (canary == nullptr)
    {
        std::printf ("FAIL: the canary client could not connect (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }
    canaryPorts.in = jack_port_register (canary, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    canaryPorts.out = jack_port_register (canary, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (canary, [] (jack_nframes_t frames, void* arg) {
        auto& ports = *static_cast<Canary*> (arg);
        const auto* in = static_cast<const float*> (jack_port_get_buffer (ports.in, frames));
        auto* out = static_cast<float*> (jack_port_get_buffer (ports.out, frames));
        std::copy (in, in + frames, out);
        return 0;
    }, &canaryPorts);
    jack_activate (canary);
    jack_connect (probe.client, jack_port_name (probe.canaryPlay), "varnelle-canary:in");
    jack_connect (probe.client, "varnelle-canary:out", jack_port_name (probe.canaryRecord));

    const char* varnellePorts[] = { "Varnelle:in_1", "Varnelle:in_2", "Varnelle:out_1", "Varnelle:out_2" };
    const bool appeared = waitFor ([&] {
        for (const auto* name : varnellePorts)
            if (jack_port_by_name (probe.client, name) == nullptr)
                return false;
        return true;
    }, 30.0);
    check (appeared, "the standalone application opened JACK from its saved settings", "ports Varnelle:in_1, in_2, out_1, out_2");
    if (! appeared)
        return 1;

    // Connecting again what is connected changes nothing (EEXIST).
    auto connectApplication = [&]
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            jack_connect (probe.client, jack_port_name (probe.play[channel]), varnellePorts[channel]);
            jack_connect (probe.client, varnellePorts[2 + channel], jack_port_name (probe.record[channel]));
        }
        // Let the connections settle and the application run for a moment.
        std::this_thread::sleep_for (std::chrono::seconds (1));
    };
    connectApplication();

    // The dummy driver keeps time with the machine's timer, and on a machine
    // loaded far beyond its cores any client can miss a cycle now and then:
    // the server itself wakes late ("JackTimedDriver::Process XRun" in its
    // log), or a client's thread is not run in time, which the canary (a
    // client that only copies, in Varnelle's place in the graph) shows. So the impulse is
    // played in up to five runs and the first run without any xrun is
    // measured. An application that misses cycles by itself (too slow, or
    // waiting on a lock) does so in every run: it fails when no run is clean
    // and the server named it late ("client = Varnelle was not finished") in
    // a run where the server and the canary kept time. Without such a run
    // the test is skipped.
    constexpr int attempts = 5;
    bool clean = false, applicationBlamed = false, everAnswered = false;
    for (int attempt = 1; attempt <= attempts && ! clean; ++attempt)
    {
        const auto logStart = serverLog.getSize();
        probe.xruns = 0;
        probe.requested = attempt;
        if (! waitFor ([&] { return probe.finished.load() == attempt; }, 10.0))
        {
            check (false, "the recording finished", "run " + juce::String (attempt) + " stalled");
            return 1;
        }
        // The run watched for xruns continues a little past the recording.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        const int xruns = probe.xruns.load();
        const auto log = serverLog.loadFileAsString().substring (static_cast<int> (logStart));
        const int applicationLate = countOf (log, "client = Varnelle was not finished");
        const int serverLate = countOf (log, "JackTimedDriver::Process XRun");
        const int canaryLate = countOf (log, "client = varnelle-canary was not finished");
        std::printf ("run %d: %d xruns; named late: the application %d times, the canary %d; the server itself late %d times\n",
                     attempt, xruns, applicationLate, canaryLate, serverLate);
        // While it starts, the application may close and reopen its JACK
        // client as it applies its saved audio settings, and the ports the
        // probe connected to first are then new ports of the same names: a
        // run it did not answer is played again after connecting once more.
        const bool answered = firstAbove (probe.recorded[0], 0.1f * impulseLevel) >= 0
                              && firstAbove (probe.recorded[1], 0.1f * impulseLevel) >= 0;
        if (! answered)
        {
            std::printf ("run %d: nothing came back from the application; connecting again\n", attempt);
            connectApplication();
        }
        everAnswered = everAnswered || answered;
        clean = xruns == 0 && answered;
        applicationBlamed = applicationBlamed || (applicationLate > 0 && serverLate == 0 && canaryLate == 0);
    }
    if (! everAnswered)
    {
        check (false, "the application answered the impulse", "nothing came back in any run");
        return 1;
    }
    jack_deactivate (probe.client);
    jack_client_close (probe.client);
    jack_deactivate (canary);
    jack_client_close (canary);

    if (! clean && ! applicationBlamed)
    {
        std::printf ("SKIP: no run without xruns, and in each the server missed its own deadlines: the machine is too loaded to judge\n");
        return skipped;
    }
    check (clean, "a run without xruns", clean ? "the application kept every cycle" : "the application was late in every run");
    if (! clean)
        return 1;

    juce::String error;
    const auto reference = offlineReference (error);
    if (reference.empty())
    {
        std::printf ("FAIL: offline reference: %s\n", error.toRawUTF8());
        return 1;
    }

    const int echoFrames = static_cast<int> (echoMs * sampleRate / 1000.0);
    const int referenceEcho = loudestBetween (reference, echoFrames / 2, echoFrames * 3 / 2);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& audio = probe.recorded[channel];
        std::printf ("channel %d\n", channel + 1);
        // The dry impulse comes back in the cycle it was played or, where the
        // graph's loop through the probe is cut, one period later.
        const int dry = firstAbove (audio, 0.1f * impulseLevel);
        check (dry == 0 || dry == period, "dry impulse in the cycle played or the next", "frame " + juce::String (dry));
        if (dry != 0 && dry != period)
            continue;
        check (std::abs (audio[static_cast<size_t> (dry)] - reference[0]) < 1.0e-6f,
               "dry level as offline",
               juce::String (audio[static_cast<size_t> (dry)], 6) + ", offline " + juce::String (reference[0], 6));

        // Wow and drift move a tape read by at most 0.0016 of the delay, the
        // tape tone filters a smeared impulse's peak by up to 1 ms more.
        const int echo = loudestBetween (audio, dry + echoFrames / 2, std::min (recordFrames - 200, dry + echoFrames * 3 / 2));
        const double echoAfterMs = 1000.0 * (echo - dry) / sampleRate;
        check (std::abs (echoAfterMs - echoMs) <= 0.0016 * echoMs + 1.0, "first echo 300 ms after the dry impulse",
               juce::String (echoAfterMs, 3) + " ms");

        // Offline and live runs read the tape at different wow phases, which
        // changes the echo's delay by under 0.5 ms and its area by the
        // speed change of the read (under 0.2 %); the filters' smear outside
        // the window adds less than 1 %. 2 % is 0.17 dB.
        const double area = areaAround (audio, echo);
        const double referenceArea = areaAround (reference, referenceEcho);
        check (std::abs (area - referenceArea) <= 0.02 * std::abs (referenceArea), "echo level as offline",
               "area " + juce::String (area, 5) + ", offline " + juce::String (referenceArea, 5));
    }
    std::printf ("%s\n", failures == 0 ? "all passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
