#pragma once

#include <juce_core/juce_core.h>

namespace host
{
// The renderer's own folder in the temp folder, one per user
// ("varnelle-render-UID", mode 0700), made when missing; a nonexistent file
// when it cannot be made or is not a folder of this user's.
juce::File renderTempFolder();

// A new, empty folder in renderTempFolder() for one LV2 host's HOME, named
// after this process ("lv2-home-PID-N"). Removes first the ones left by
// processes that no longer run (a crash or a kill skips the cleanup), so
// they do not pile up. A nonexistent file on failure. Message thread.
juce::File newLv2Home();

// Removes those folders of ended processes alone (the renderer does so as
// it starts), without making the renderer's folder.
void removeStaleLv2Homes();
} // namespace host
