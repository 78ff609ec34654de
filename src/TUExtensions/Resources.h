#pragma once

// The application's compiled-in resources (palette, translations) live in the static core
// library, whose registration the linker would otherwise drop: call this before the
// first read of a ":/" path. Cheap after the first call.
namespace Resources {
void ensureRegistered();
} // namespace Resources
