/*
 * Fills one process-wide table of libcurl functions at run time, initialises the library through
 * it and hands the same pointer to every caller.
 */
#include "platform/smtp/curl_library.h"

#include "platform/shared_library.h"

namespace platform {
namespace {

const CurlLibrary* Load() {
  static CurlLibrary curl;
  SharedLibrary library("libcurl.so.4");
  library.Resolve("curl_global_init", curl.global_init)
      .Resolve("curl_easy_init", curl.easy_init)
      .Resolve("curl_easy_setopt", curl.easy_setopt)
      .Resolve("curl_easy_perform", curl.easy_perform)
      .Resolve("curl_easy_getinfo", curl.easy_getinfo)
      .Resolve("curl_easy_cleanup", curl.easy_cleanup)
      .Resolve("curl_easy_strerror", curl.easy_strerror)
      .Resolve("curl_slist_append", curl.slist_append)
      .Resolve("curl_slist_free_all", curl.slist_free_all);
  // The order matters: global_init is called through the table only after Complete() has returned
  // true.
  if (!library.Complete() || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &curl;
}

}  // namespace

const CurlLibrary* Curl() {
  // A null result is kept too, so a failed load is not tried again.
  static const CurlLibrary* const curl = Load();  // once, whichever thread comes first
  return curl;
}

}  // namespace platform
