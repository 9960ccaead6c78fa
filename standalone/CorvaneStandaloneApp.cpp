// The standalone application: the framework's plug-in window (the editor,
// an Options menu with audio device selection, input through the effect to
// the output), in an application that also treats SIGTERM and SIGINT as a
// request to quit, so a session logout or a terminal's Ctrl+C saves the
// settings and the plug-in state just as closing the window does. The
// settings file is checked before the framework reads it: a damaged one is
// set aside, the application starts with what could be kept, and says so.

#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "../state/StandaloneSettings.h"

#include <csignal>
#include <cstdio>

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
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Without a screen the framework's window code reads a display that
        // is not there and crashes; say why instead, before any file is read.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::fputs ("varnelle: no display: set DISPLAY to an X display to run the application\n", stderr);
            setApplicationReturnValue (1);
            quit();
            return;
        }

        openSettings();

        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings.get(), false);
        mainWindow->setVisible (true);

        installQuitSignalHandlers();
        startTimer (pollIntervalMs);

        if (damageNotice.isNotEmpty())
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (getApplicationName() + " settings")
                                              .withMessage (damageNotice)
                                              .withButton ("OK")
                                              .withAssociatedComponent (mainWindow.get()),
                                          nullptr);
    }

    void shutdown() override
    {
        stopTimer();
        mainWindow = nullptr;
        if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings.get()))
            file->saveIfNeeded();
        settings = nullptr;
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

    // The refused settings in the user's words.
    static juce::String describe (const juce::StringArray& refusedNames)
    {
        juce::StringArray described;
        for (const auto& name : refusedNames)
            described.addIfNotAlreadyThere (name == "filterState"       ? "the plug-in state"
                                            : name == "audioSetup"      ? "the audio device set-up"
                                            : name == "shouldMuteInput" ? "input muting"
                                            : name.startsWith ("window") ? "the window position"
                                                                         : name);
        return described.joinIntoString (", ");
    }

    // ~/.config/Varnelle.settings: audio device, input muting, window
    // position and the plug-in state, as the framework's window keeps them.
    // A damaged file is renamed beside itself and a new one holds what of it
    // could be used; when the rename fails the settings live in memory only,
    // so the framework never reads the damaged file.
    void openSettings()
    {
        const auto options = standalonesettings::fileOptions();
        const auto file = standalonesettings::settingsFile();
        const auto prepared = standalonesettings::prepare (file);
        const auto& checked = prepared.checked;
        if (checked.status != standalonesettings::Checked::Status::damaged)
        {
            settings = std::make_unique<juce::PropertiesFile> (file, options);
            return;
        }

        if (prepared.setAsideFailed)
            settings = std::make_unique<juce::PropertySet>();
        else
            settings = std::make_unique<juce::PropertiesFile> (file, options);
        for (int i = 0; i < checked.values.size(); ++i)
            settings->setValue (checked.values.getAllKeys()[i], checked.values.getAllValues()[i]);
        if (auto* newFile = dynamic_cast<juce::PropertiesFile*> (settings.get()))
            newFile->saveIfNeeded();

        const bool whole = checked.refused.contains ("the whole file");
        damageNotice = (whole ? juce::String ("The settings file was damaged")
                              : "Some settings were damaged (" + describe (checked.refused) + ")")
                       + ", so " + getApplicationName() + " started with default settings for "
                       + (whole ? "everything" : "those") + ".\n\n"
                       + (prepared.setAsideFailed
                              ? "The file " + file.getFullPathName()
                                    + " could not be set aside: nothing will be saved until it is moved or removed."
                              : "The damaged file was kept as " + prepared.setAside.getFullPathName() + ".");
    }

    void timerCallback() override
    {
        if (quitRequested == 0)
            return;
        quitRequested = 0;
        systemRequestedQuit();
    }

    std::unique_ptr<juce::PropertySet> settings;
    juce::String damageNotice;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

START_JUCE_APPLICATION (CorvaneStandaloneApp)
