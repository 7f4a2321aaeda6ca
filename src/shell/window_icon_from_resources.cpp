// Windows: the default window icon is the 32-pixel image of the program's icon group
// (made from the same logo), read back from the resources instead of drawn.
#include <windows.h>

#include "shell/window_icon.hpp"

namespace qv::shell {

WindowIcon draw_window_icon() {
  constexpr int n = WindowIcon::kSize;
  WindowIcon icon;
  HICON handle = static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, n, n, LR_DEFAULTCOLOR));
  if (handle == nullptr) return icon;  // a program without the resources: transparent
  ICONINFO info{};
  if (::GetIconInfo(handle, &info)) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = n;
    format.bmiHeader.biHeight = -n;  // rows top to bottom
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    // BGRA with straight alpha, as the 32-bit PNG images of the group hold it.
    if (info.hbmColor != nullptr && ::GetDIBits(screen, info.hbmColor, 0, n, icon.rgba.data(), &format, DIB_RGB_COLORS) == n) {
      for (size_t i = 0; i < icon.rgba.size(); i += 4) std::swap(icon.rgba[i], icon.rgba[i + 2]);
    }
    ::ReleaseDC(nullptr, screen);
    if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
  }
  ::DestroyIcon(handle);
  return icon;
}

}  // namespace qv::shell
