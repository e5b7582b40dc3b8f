# varnel_tiff: libtiff for the program's libraries. A program whose property VARNEL_STATIC_TIFF
# is on takes libtiff and the codec libraries it brings from their static archives: loading
# those eight shared libraries cost each scan as much as a fifth of its reading, and each fax
# server job a quarter of the backend's start. Those programs read no TIFF from outside:
# varnel-fax only writes them, the backend only counts the pages its own converter wrote.
# Every other program takes the shared libtiff. Without the archives every program takes the
# shared one.
set(static_tiff_archives)
foreach(name tiff webp Lerc jbig zstd lzma deflate z)
  find_library(VARNEL_STATIC_${name} NAMES lib${name}.a)
  if(NOT VARNEL_STATIC_${name})
    message(STATUS "lib${name}.a not found: every program links the shared libtiff")
    set(static_tiff_archives)
    break()
  endif()
  list(APPEND static_tiff_archives ${VARNEL_STATIC_${name}})
endforeach()

add_library(varnel_tiff INTERFACE)
if(static_tiff_archives)
  set(static "$<BOOL:$<TARGET_PROPERTY:VARNEL_STATIC_TIFF>>")
  foreach(archive IN LISTS static_tiff_archives)
    target_link_libraries(varnel_tiff INTERFACE "$<${static}:${archive}>")
  endforeach()
  # libtiff's JPEG codec calls libjpeg, which the program links anyway; LERC is C++.
  target_link_libraries(varnel_tiff INTERFACE "$<${static}:JPEG::JPEG>"
    "$<$<NOT:${static}>:TIFF::TIFF>")
else()
  target_link_libraries(varnel_tiff INTERFACE TIFF::TIFF)
endif()
target_include_directories(varnel_tiff SYSTEM INTERFACE ${TIFF_INCLUDE_DIRS})
