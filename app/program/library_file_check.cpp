#include "app/program/library_file_check.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

#if __WORDSIZE == 64
constexpr unsigned char NATIVE_CLASS = ELFCLASS64;
#else
constexpr unsigned char NATIVE_CLASS = ELFCLASS32;
#endif
#if __BYTE_ORDER == __LITTLE_ENDIAN
constexpr unsigned char NATIVE_ORDER = ELFDATA2LSB;
#else
constexpr unsigned char NATIVE_ORDER = ELFDATA2MSB;
#endif

// [offset, offset + count * size) within `fileSize`, without overflow.
bool tableFits(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize)
{
    if (offset > fileSize || (size != 0 && count > (fileSize - offset) / size))
        return false;
    return true;
}

bool readAt(int fd, void* into, std::size_t bytes, uint64_t offset)
{
    return pread(fd, into, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
}

bool headerFits(const ElfW(Ehdr) & header, uint64_t fileSize)
{
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != NATIVE_CLASS || header.e_ident[EI_DATA] != NATIVE_ORDER ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
        return false;
    const bool sectionsFit = header.e_shnum == 0 || tableFits(header.e_shoff, header.e_shnum,
                                                              header.e_shentsize, fileSize);
    return sectionsFit && tableFits(header.e_phoff, header.e_phnum, sizeof(ElfW(Phdr)), fileSize);
}

} // namespace

bool LibraryFitsItsFile(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return false;
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    ElfW(Ehdr) header{};
    if (!readAt(fd, &header, sizeof header, 0) || !headerFits(header, fileSize))
        return false;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff))
        return false;
    for (const ElfW(Phdr) & segment : segments) {
        if (!tableFits(segment.p_offset, 1, segment.p_filesz, fileSize))
            return false;
    }
    return true;
}
