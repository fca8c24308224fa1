#pragma once

#include <cstddef>

namespace trawler::documents {

// Whether the bytes start with the signature of a compound file (the
// container of an office document saved with a password, among others).
bool IsCompoundFile(const unsigned char* head, std::size_t size);

// Whether the compound file open as fd holds a stream named
// "EncryptedPackage": an office package encrypted with a password. False
// also when its directory cannot be read.
bool HoldsEncryptedPackage(int fd);

}  // namespace trawler::documents
