#pragma once
// Whether a file may be handed to the dynamic loader: the loader maps the file and touches what
// its headers name, so a cut-off copy would end the process with SIGBUS instead of an error.
// No Qt; any thread.

// True when `fd` is a regular file holding an ELF object of this machine's word size and byte
// order whose program headers, section headers and the file part of every segment lie within
// the file's size. Reads the headers only; the file position is not used.
[[nodiscard]] bool LibraryFitsItsFile(int fd);
