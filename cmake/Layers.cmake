# The layers of src/, bottom first. Each folder is one library and may include headers of the
# folders named after it, and its own; nothing else. The build links each folder's library with
# the same folders (src/<folder>/CMakeLists.txt), and the test `layering` fails on any other
# arrow (cmake/CheckLayers.cmake reads every #include "folder/..." under src/).
#
#   floor 1  resources, platform      constants; stand-ins for the operating system
#   floor 2  view, account            the page image, view and trackers; the account file
#   floor 3  editing, sending         page edits and history; fax TIFF, SMTP, send log
#   floor 4  files, intake, scanning  image files and sheet detection; print jobs in; scanners
#   floor 5  shell, cli               the editor's window and commands; varnel-fax
#   printer                           the CUPS backend: a desktop's on the platform layer, a fax
#                                     server's on intake and sending (convert, send, log)
set(VARNEL_LAYER_resources "")
set(VARNEL_LAYER_platform resources)
set(VARNEL_LAYER_view platform resources)
set(VARNEL_LAYER_account platform resources)
set(VARNEL_LAYER_editing view platform resources)
set(VARNEL_LAYER_sending account platform resources)
set(VARNEL_LAYER_files editing view platform resources)
set(VARNEL_LAYER_intake sending account platform resources)
set(VARNEL_LAYER_scanning platform resources)
set(VARNEL_LAYER_shell files intake scanning editing sending view account platform resources)
set(VARNEL_LAYER_cli files intake scanning editing sending view account platform resources)
set(VARNEL_LAYER_printer intake sending account platform resources)
# src/main.cpp, the editor's main(), stands on the shell.
set(VARNEL_LAYER_main shell files intake scanning editing sending view account platform resources)
