/*
 * Compares what an ELF file's headers promise with the bytes the file has. The check goes from the
 * ELF header to the program headers and their segments, then to the section headers and their
 * sections, and the first part that reaches past the end gives the message.
 */
#include "ElfCheck.h"

#include <cstring>
#include <elf.h>
#include <link.h>

namespace host
{
namespace
{
// offset + count * size within fileSize, without overflow.
bool fits (juce::uint64 offset, juce::uint64 count, juce::uint64 size, juce::uint64 fileSize)
{
    // The first test keeps the subtraction from wrapping, and the division replaces a product that
    // could. With fileSize 100, offset 60 and size 20, a count of 2 passes and 3 fails.
    if (offset > fileSize || (size != 0 && count > (fileSize - offset) / size))
        return false;
    return true;
}

template <typename Value>
bool readAt (juce::InputStream& in, juce::uint64 offset, Value& value)
{
    // Copies raw bytes, so the fields make sense only in a file of this process's word size and
    // byte order.
    return in.setPosition (static_cast<juce::int64> (offset)) && in.read (&value, sizeof (value)) == static_cast<int> (sizeof (value));
}
} // namespace

juce::String checkSharedLibraryFile (const juce::File& library)
{
    const auto path = library.getFullPathName();
    auto in = library.createInputStream();
    if (in == nullptr)
        return "cannot read " + path;
    const auto fileSize = static_cast<juce::uint64> (in->getTotalLength());
    const auto cutShort = [&] (const juce::String& part) {
        return path + " is damaged or cut short: " + part + " past its end (" + juce::String (static_cast<juce::int64> (fileSize))
               + " bytes), so it is not loaded";
    };

    // Not ELF at all: dlopen says so itself.
    char magic[SELFMAG] {};
    // A file shorter than the magic, even an empty one, also leaves here.
    if (in->read (magic, SELFMAG) != SELFMAG || std::memcmp (magic, ELFMAG, SELFMAG) != 0)
        return {};
    ElfW (Ehdr) header {};
    if (! readAt (*in, 0, header))
        return cutShort ("its ELF header runs");
    if (header.e_ident[EI_CLASS] != (sizeof (void*) == 8 ? ELFCLASS64 : ELFCLASS32)
        || header.e_ident[EI_DATA] != (juce::ByteOrder::isBigEndian() ? ELFDATA2MSB : ELFDATA2LSB))
        return {};

    // Entries may be larger than the struct, so the loop steps by e_phentsize; smaller ones would
    // make a read run into the next entry.
    if (header.e_phentsize < sizeof (ElfW (Phdr)) || ! fits (header.e_phoff, header.e_phnum, header.e_phentsize, fileSize))
        return cutShort ("its program headers lie");
    for (juce::uint64 i = 0; i < header.e_phnum; ++i)
    {
        ElfW (Phdr) segment {};
        if (! readAt (*in, header.e_phoff + i * header.e_phentsize, segment))
            return cutShort ("its program headers lie");
        // Only p_filesz counts: memory beyond it is zero-filled and needs no bytes in the file.
        if (segment.p_filesz > 0 && ! fits (segment.p_offset, 1, segment.p_filesz, fileSize))
            return cutShort ("its program headers place code");
    }

    // Loading does not need section headers, so a library without them passes on its segments
    // alone.
    if (header.e_shoff == 0 || header.e_shnum == 0)
        return {};
    if (header.e_shentsize < sizeof (ElfW (Shdr)) || ! fits (header.e_shoff, header.e_shnum, header.e_shentsize, fileSize))
        return cutShort ("its section headers lie");
    for (juce::uint64 i = 0; i < header.e_shnum; ++i)
    {
        ElfW (Shdr) section {};
        if (! readAt (*in, header.e_shoff + i * header.e_shentsize, section))
            return cutShort ("its section headers lie");
        // SHT_NOBITS sections such as .bss have a size but take no room in the file.
        if (section.sh_type != SHT_NOBITS && section.sh_size > 0 && ! fits (section.sh_offset, 1, section.sh_size, fileSize))
            return cutShort ("its section headers place sections");
    }
    return {};
}
} // namespace host
