// The standalone application: the framework's plug-in window (the editor,
// an Options menu with audio device selection, input through the effect to
// the output), in an application that also treats SIGTERM and SIGINT as a
// request to quit, so a session logout or a terminal's Ctrl+C saves the
// settings and the plug-in state just as closing the window does.

#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>

namespace
{
// Written by the signal handler, read by the message thread's timer.
volatile std::sig_atomic_t quitRequested = 0;

extern "C" void requestQuit (int) { quitRequested = 1; }

void installQuitSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = requestQuit;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}
} // namespace

class CorvaneStandaloneApp final : public juce::JUCEApplication, private juce::Timer
{
public:
    CorvaneStandaloneApp()
    {
        // ~/.config/Varnelle.settings: audio device, input muting, window
        // position and the plug-in state, as the framework's wrapper keeps them.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background,
                                                                     appProperties.getUserSettings(), false);
        mainWindow->setVisible (true);

        installQuitSignalHandlers();
        startTimer (pollIntervalMs);
    }

    void shutdown() override
    {
        stopTimer();
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // An open dialog (audio settings) is dismissed first; quit once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    static constexpr int pollIntervalMs = 50;

    void timerCallback() override
    {
        if (quitRequested == 0)
            return;
        quitRequested = 0;
        systemRequestedQuit();
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

START_JUCE_APPLICATION (CorvaneStandaloneApp)
