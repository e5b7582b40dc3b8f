#pragma once
// libcurl, loaded when the first mail goes out instead of at every start of every program:
// with its TLS, Kerberos, LDAP and SSH libraries it is some thirty shared libraries that the
// commands which send nothing (varnel-fax --help, render, ...) would load for nothing.
#include <curl/curl.h>

namespace platform {

// The libcurl functions the SMTP client calls, under their names without "curl_".
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* curl);
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* curl);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
};

// libcurl (its ABI 4, the one curl.h describes), loaded and initialised on the first call
// (thread-safe) and kept to the end; null when it cannot be loaded.
const CurlLibrary* Curl();

}  // namespace platform
