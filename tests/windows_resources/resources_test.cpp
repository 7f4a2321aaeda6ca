// The resources as the Windows program sees them: this test program links the same
// resource objects as the program and reads its own resources back through the Windows API.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033
constexpr int kIconGroup = 32512;
// The icon group's images: size in pixels, in the order of the group, ids 1 to 6.
constexpr int kIconSizes[] = {32, 16, 24, 48, 64, 256};
// The manifest's supported systems, in its order: Windows 10, 8.1, 8, 7, Vista.
const std::vector<std::string> kSupportedSystems = {
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
};

// Looks up the US English resource of the given type and integer id in the running executable
// (null module) and returns a view into the loaded image. A failed lookup or load gives an empty
// view, which callers test through size or empty.
std::string_view resource_bytes(LPCWSTR type, int id) {
  HRSRC found = FindResourceExW(nullptr, type, MAKEINTRESOURCEW(id), kEnglishUs);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return {};
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// Little-endian 16-bit read: bytes 0x20 0x01 at `at` give 0x0120 = 288. The caller keeps at + 1
// inside the view.
unsigned u16le(std::string_view bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}
// Joins two little-endian halves, low half first: bytes 01 00 00 00 give 1.
std::uint32_t u32le(std::string_view bytes, size_t at) {
  return u16le(bytes, at) | static_cast<std::uint32_t>(u16le(bytes, at + 2)) << 16;
}
// Big-endian read, the order PNG header fields use: bytes 00 00 01 00 give 256.
std::uint32_t u32be(std::string_view bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Every id (or name) under a resource type, and every language of one resource.
BOOL CALLBACK add_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  // The enumeration passes the caller's set through the LONG_PTR argument. Integer ids become
  // decimal text, so id 1 is stored as "1" beside any string names. Returning TRUE keeps the
  // enumeration going.
  auto* names = reinterpret_cast<std::set<std::wstring>*>(out);
  names->insert(IS_INTRESOURCE(name) ? std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name));
  return TRUE;
}
BOOL CALLBACK add_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) {
  // A vector rather than a set, so a language listed twice would show up as a second entry and
  // fail the comparison.
  reinterpret_cast<std::vector<WORD>*>(out)->push_back(language);
  return TRUE;
}
BOOL CALLBACK add_type(HMODULE, LPWSTR type, LONG_PTR out) {
  auto* types = reinterpret_cast<std::set<std::wstring>*>(out);
  // Same conversion as add_name, applied to type ids: RT_MANIFEST's integer 24 is stored as "24".
  types->insert(IS_INTRESOURCE(type) ? std::to_wstring(reinterpret_cast<ULONG_PTR>(type)) : std::wstring(type));
  return TRUE;
}

// The start tags of one element, in document order.
std::vector<std::string> start_tags(const std::string& xml, const std::string& element) {
  std::vector<std::string> tags;
  // Each search restarts one past the last hit, so every occurrence of "<element" is visited once,
  // in document order.
  for (size_t at = xml.find("<" + element); at != std::string::npos; at = xml.find("<" + element, at + 1)) {
    const char next = xml[at + 1 + element.size()];
    // Drops longer names that share the prefix, e.g. "<dpiAwareness" when element is "dpiAware".
    // The kept tag runs through the first '>'.
    if (next != ' ' && next != '>' && next != '/') continue;
    tags.push_back(xml.substr(at, xml.find('>', at) + 1 - at));
  }
  return tags;
}
std::string attribute(const std::string& tag, const std::string& name) {
  // The leading space and trailing =" stop a match inside another attribute name that ends the
  // same way. The value starts 3 characters past the name (space, '=', quote): for "level" found
  // at p, the value begins at p + 8.
  const size_t at = tag.find(" " + name + "=\"");
  // A distinct marker, so a missing attribute never compares equal to an expected empty or real
  // value.
  if (at == std::string::npos) return "(absent)";
  const size_t value = at + name.size() + 3;
  return tag.substr(value, tag.find('"', value) - value);
}

TEST(WindowsResources, HoldExactlyTheManifestVersionBlockAndIconGroupInUsEnglish) {
  std::set<std::wstring> types;
  // Null module means the test executable itself, which links the same resource objects.
  EnumResourceTypesW(nullptr, add_type, reinterpret_cast<LONG_PTR>(&types));
  // Comparing whole sets ignores order but fails on any missing or extra type.
  EXPECT_EQ(types, (std::set<std::wstring>{L"3", L"14", L"16", L"24"}));  // icon, group icon, version, manifest

  const std::pair<LPCWSTR, std::set<std::wstring>> expected[] = {
      {RT_MANIFEST, {L"1"}},
      {RT_VERSION, {L"1"}},
      {RT_GROUP_ICON, {L"32512"}},
      {RT_ICON, {L"1", L"2", L"3", L"4", L"5", L"6"}},
  };
  // Each type must hold exactly the listed ids, and each id exactly one language, US English,
  // which is the language resource_bytes asks FindResourceExW for.
  for (const auto& [type, ids] : expected) {
    std::set<std::wstring> names;
    EnumResourceNamesW(nullptr, type, add_name, reinterpret_cast<LONG_PTR>(&names));
    EXPECT_EQ(names, ids) << "type " << reinterpret_cast<ULONG_PTR>(type);
    for (const auto& id : ids) {
      std::vector<WORD> languages;
      // Turns the stored decimal text back into the integer id.
      EnumResourceLanguagesW(nullptr, type, MAKEINTRESOURCEW(std::stoi(id)), add_language,
                             reinterpret_cast<LONG_PTR>(&languages));
      EXPECT_EQ(languages, std::vector<WORD>{kEnglishUs}) << "type " << reinterpret_cast<ULONG_PTR>(type);
    }
  }
}

TEST(WindowsResources, ManifestRequiresAdministratorIsDpiAwareListsTheSystemsAndCommonControls) {
  // Copied into a std::string because start_tags and attribute take strings.
  const std::string manifest(resource_bytes(RT_MANIFEST, 1));
  ASSERT_FALSE(manifest.empty());
  // rfind from position 0 only matches at the start, so this is a starts-with check.
  EXPECT_EQ(manifest.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);

  const auto level = start_tags(manifest, "requestedExecutionLevel");
  ASSERT_EQ(level.size(), 1u);
  EXPECT_EQ(attribute(level[0], "level"), "requireAdministrator");
  EXPECT_EQ(attribute(level[0], "uiAccess"), "false");

  const auto dpi = start_tags(manifest, "dpiAware");
  ASSERT_EQ(dpi.size(), 1u);
  EXPECT_EQ(attribute(dpi[0], "xmlns"), "http://schemas.microsoft.com/SMI/2005/WindowsSettings");
  // The text right after the single dpiAware start tag must be exactly true and its closing tag.
  EXPECT_NE(manifest.find(dpi[0] + "true</dpiAware>"), std::string::npos);

  std::vector<std::string> systems;
  // Order matters: the Id values are compared element by element with kSupportedSystems.
  for (const auto& tag : start_tags(manifest, "supportedOS")) systems.push_back(attribute(tag, "Id"));
  EXPECT_EQ(systems, kSupportedSystems);

  const auto identities = start_tags(manifest, "assemblyIdentity");
  ASSERT_EQ(identities.size(), 1u);
  const std::pair<const char*, const char*> identity[] = {
      {"type", "win32"},
      {"name", "Microsoft.Windows.Common-Controls"},
      {"version", "6.0.0.0"},
      {"processorArchitecture", "*"},
      {"publicKeyToken", "6595b64144ccf1df"},
      {"language", "*"},
  };
  for (const auto& [name, value] : identity) EXPECT_EQ(attribute(identities[0], name), value) << name;
  const size_t dependency = manifest.find("<dependentAssembly>");
  ASSERT_NE(dependency, std::string::npos);
  // With only one identity in the manifest, it must be the very next tag after
  // <dependentAssembly>, i.e. directly inside it.
  EXPECT_EQ(manifest.find("<assemblyIdentity"), manifest.find('<', dependency + 1));
}

std::string guid_text(const GUID& id) {
  char text[39];
  // Lower-case hex in braces, the form kSupportedSystems uses; 38 characters plus the terminator
  // fill the 39-char buffer.
  std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", id.Data1, id.Data2,
                id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                id.Data4[7]);
  return text;
}

// The loader builds the process's activation context from the manifest; reading it back
// shows that the system understood each entry (elements and namespaces), not only that the
// text is there. Wine reads the requested run level but starts the program without asking
// for elevation.
TEST(WindowsResources, SystemBuildsTheProcessActivationContextFromTheManifest) {
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION run_level{};
  SIZE_T needed = 0;
  // Flags 0 and a null context query the active activation context, which the loader built from
  // the manifest.
  ASSERT_TRUE(QueryActCtxW(0, nullptr, nullptr, RunlevelInformationInActivationContext, &run_level,
                           sizeof run_level, &needed));
  EXPECT_EQ(run_level.RunLevel, ACTCTX_RUN_LEVEL_REQUIRE_ADMIN);
  EXPECT_EQ(run_level.UiAccess, 0u);

  // The current SDK's layout; mingw-w64's header still lacks MaxVersionTested.
  struct Element {
    GUID id;
    DWORD type;
    ULONGLONG max_version_tested;
  };
  struct Compatibility {
    DWORD count;
    Element elements[8];
  } compatibility{};
  ASSERT_TRUE(QueryActCtxW(0, nullptr, nullptr, CompatibilityInformationInActivationContext, &compatibility,
                           sizeof compatibility, &needed));
  // needed must equal the header plus exactly count elements (five entries: offset of elements
  // plus five Element sizes), so a struct layout that differs from the system's fails here rather
  // than yielding garbage GUIDs.
  ASSERT_EQ(needed, offsetof(Compatibility, elements) + compatibility.count * sizeof(Element));
  std::vector<std::string> systems;
  for (DWORD i = 0; i < compatibility.count; ++i) {
    EXPECT_EQ(compatibility.elements[i].type, static_cast<DWORD>(ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS));
    systems.push_back(guid_text(compatibility.elements[i].id));
  }
  EXPECT_EQ(systems, kSupportedSystems);

  // Sixteen wide characters are more than enough for "true" and its terminator.
  wchar_t dpi_aware[16] = {};
  ASSERT_TRUE(QueryActCtxSettingsW(0, nullptr, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                   L"dpiAware", dpi_aware, std::size(dpi_aware), &needed));
  EXPECT_EQ(std::wstring(dpi_aware), L"true");
}

std::wstring own_path() {
  std::wstring path(MAX_PATH, L'\0');
  // GetModuleFileNameW returns the characters written, excluding the terminator, so resize trims
  // the padding. A failure returns 0 and leaves an empty path, which the test asserts against.
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

TEST(WindowsResources, VersionBlockHasTheFixedVersionsTypeAndStrings) {
  const std::wstring path = own_path();
  ASSERT_FALSE(path.empty());
  DWORD ignored = 0;
  // The second argument is only an out value and is not used afterwards.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" yields the fixed-size VS_FIXEDFILEINFO part of the block.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // 0.1.0.0: major << 16 | minor, then patch << 16 | build.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileFlags, 0u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  // Language 0 and code page 1200 form the string table key below: four hex digits of language,
  // then 0x04b0 = 1200.
  EXPECT_EQ(translation[0], 0);
  EXPECT_EQ(translation[1], 1200);

  const std::pair<const wchar_t*, std::wstring> strings[] = {
      {L"CompanyName", L"quorvanta"},
      {L"FileDescription", L"Quorvanta VPN"},
      {L"FileVersion", L"0.1.0"},
      {L"ProductName", L"Quorvanta VPN"},
      {L"ProductVersion", L"0.1.0"},
  };
  for (const auto& [key, value] : strings) {
    wchar_t* text = nullptr;
    // Builds paths such as \StringFileInfo\000004b0\CompanyName.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
        << std::string(query.begin(), query.end());
    EXPECT_EQ(std::wstring(text), value);
  }
}

TEST(WindowsResources, IconGroupHoldsSixThirtyTwoBitPngImagesInOrder) {
  const std::string_view group = resource_bytes(RT_GROUP_ICON, kIconGroup);
  // A 6-byte header plus one 14-byte entry per image: 6 + 6 * 14 = 90.
  ASSERT_EQ(group.size(), 6u + 6 * 14);
  EXPECT_EQ(u16le(group, 0), 0u);  // reserved
  EXPECT_EQ(u16le(group, 2), 1u);  // icons, not cursors
  EXPECT_EQ(u16le(group, 4), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("image " + std::to_string(i + 1));
    // Entry i starts at 6 + 14 * i; image 3 (i = 2) starts at 34.
    const size_t entry = 6 + 14 * static_cast<size_t>(i);
    const int size = kIconSizes[i];
    // Width and height are single bytes, so % 256 maps 256 to 0 and leaves the smaller sizes
    // unchanged.
    EXPECT_EQ(static_cast<unsigned char>(group[entry]), size % 256);  // 0 stands for 256
    EXPECT_EQ(static_cast<unsigned char>(group[entry + 1]), size % 256);
    EXPECT_EQ(u16le(group, entry + 4), 1u);   // planes
    EXPECT_EQ(u16le(group, entry + 6), 32u);  // bits per pixel
    // The id at offset 12 ties the entry to the RT_ICON resource read below.
    EXPECT_EQ(u16le(group, entry + 12), static_cast<unsigned>(i + 1));

    const std::string_view image = resource_bytes(RT_ICON, i + 1);
    // 26 bytes cover the signature, the IHDR length and type, width, height, bit depth and colour
    // type, all read below.
    ASSERT_GE(image.size(), 26u);
    // The entry's byte count at offset 8 must match the actual icon resource size.
    EXPECT_EQ(u32le(group, entry + 8), image.size());
    // PNG signature followed by the first chunk's length 13 and type IHDR.
    EXPECT_EQ(image.substr(0, 16), std::string_view("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    EXPECT_EQ(u32be(image, 16), static_cast<std::uint32_t>(size));
    EXPECT_EQ(u32be(image, 20), static_cast<std::uint32_t>(size));
    EXPECT_EQ(image[24], 8);  // bits per channel
    EXPECT_EQ(image[25], 6);  // RGBA
  }
}

// The system itself picks and decodes the images of the group.
TEST(WindowsResources, SystemLoadsTheApplicationIconAtEachSize) {
  for (const int size : kIconSizes) {
    SCOPED_TRACE(size);
    auto* icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap), 0);
    // A colour bitmap of the requested size shows that a matching image was found and decoded.
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(bitmap.bmHeight, size);
    // GetIconInfo creates both bitmaps for the caller, so each pass deletes them and destroys the
    // icon to avoid accumulating handles.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

}  // namespace
