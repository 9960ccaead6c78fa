#pragma once

#include <juce_core/juce_core.h>

namespace host
{
// Why a shared library must not be handed to the loader, or an empty
// string: the loader maps the parts its headers name without checking the
// file's size, so a file cut short kills the process (SIGBUS) inside
// dlopen. Libraries of another word size or byte order pass, for dlopen
// refuses those with a message of its own.
juce::String checkSharedLibraryFile (const juce::File& library);
} // namespace host
