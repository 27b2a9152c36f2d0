# One fuzzer per translator; seeds come from the shared picture corpus (corpus/fuzz_<name>.dirs).
foreach(format png jpeg gif webp tiff heic avif jxl svg svgz ico pam bmp tga pnm xpm)
  gp_add_fuzzer(fuzz_${format} SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_${format}.cpp
    LIBS platform_translation platform_translation_modules)
  target_include_directories(fuzz_${format} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
# Decoding in bands, forced on small pictures, against one decoder.
pkg_check_modules(GP_FUZZ_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
gp_add_fuzzer(fuzz_jpeg_bands SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_jpeg_bands.cpp
  LIBS platform_translation PkgConfig::GP_FUZZ_TURBOJPEG)
# The HEIF item boxes' own reading (whether a picture goes straight into the bitmap).
gp_add_fuzzer(fuzz_heif_boxes SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_heif_boxes.cpp
  LIBS platform_translation_modules)
