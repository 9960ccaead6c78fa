#include "EditorResources.h"

// The artwork is not in the build yet: every picture is null, so the window
// shows its background colour.
juce::Image editorResources::tapeImage() { return {}; }
juce::Image editorResources::footerImage() { return {}; }
juce::Image editorResources::leftReelImage() { return {}; }
juce::Image editorResources::rightReelImage() { return {}; }
