#pragma once
// The string table: window title (string 103) and class name (string 109).
namespace res {
constexpr const char* kTitle = "Varnel图像编辑器";
constexpr const char* kClassName = "KEVPR";
constexpr const char* kAppId = "VarnelImageEditor";
// Shown by the About box and `varnel --version`.
constexpr const char* kVersion = "1.0";
}  // namespace res
