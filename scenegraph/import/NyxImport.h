#pragma once
// The foreign model formats of this library.

namespace NyxImport {
// Makes NyxModelIO::create answer to "3ds" and "lwo". Programs call it once
// at start-up (a static library's registrations would be dropped by the
// linker).
void registerTypes();
}  // namespace NyxImport
