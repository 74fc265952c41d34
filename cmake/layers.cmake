# Each layer's headers are included as "<layer>/<file>.h" through an include root of the layer's
# own, which holds that layer alone (a link to its folder). A target sees its own layer and the
# layers it links, so an include that reaches a layer it does not link (one above it) fails to
# build.
function(vorun_layer_headers target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
