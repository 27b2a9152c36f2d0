# The kit's widgets: scroll bars and the scroll view, menus, buttons and the about box, built
# into platform_interface (BView's scrolling reaches its bars); the open panel, which needs
# the storage kit as well, is a library of its own.
target_sources(platform_interface PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ScrollBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScrollView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SeparatorItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuLook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AboutBox.cpp)
# BApplication reaches the about box through a weak reference, which does not pull an object
# out of a static library by itself: name the hook as needed wherever the kit is linked.
target_link_options(platform_interface INTERFACE "LINKER:--undefined=gp_show_about_box")

set(panel_dir ${CMAKE_CURRENT_LIST_DIR}/../storage)
add_library(platform_panel STATIC
  ${panel_dir}/FilePanel.cpp
  ${panel_dir}/panel/PanelWindow.cpp
  ${panel_dir}/panel/FileListView.cpp
  ${panel_dir}/panel/PathField.cpp
  ${panel_dir}/panel/DirectoryReader.cpp)
target_include_directories(platform_panel PUBLIC ${panel_dir} PRIVATE ${panel_dir}/panel)
target_link_libraries(platform_panel PUBLIC platform_interface platform_storage Threads::Threads)
