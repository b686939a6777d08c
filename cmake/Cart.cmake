# vobix_add_cart(NAME CONFIG file.cfg SOURCES a.s [b.s ...] [INCLUDES x.inc ...])
# Assembles the sources with ca65 and links them with ld65 into
# ${VOBIX_CART_DIR}/NAME.nes; the target cart_NAME builds it.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

function(vobix_add_cart name)
  cmake_parse_arguments(CART "" "CONFIG" "SOURCES;INCLUDES" ${ARGN})
  set(includes)
  foreach(include IN LISTS CART_INCLUDES)
    list(APPEND includes ${PROJECT_SOURCE_DIR}/carts/include/${include})
  endforeach()
  set(objects)
  foreach(source IN LISTS CART_SOURCES)
    get_filename_component(stem ${source} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}/${stem}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}
      COMMAND ${CA65} -g -I ${PROJECT_SOURCE_DIR}/carts/include
              -o ${object} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${includes}
      COMMENT "Assembling ${name}/${source}")
    list(APPEND objects ${object})
  endforeach()
  set(image ${VOBIX_CART_DIR}/${name}.nes)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VOBIX_CART_DIR}
    COMMAND ${LD65} -C ${CMAKE_CURRENT_SOURCE_DIR}/${CART_CONFIG} -o ${image} ${objects}
    DEPENDS ${objects} ${CMAKE_CURRENT_SOURCE_DIR}/${CART_CONFIG}
    COMMENT "Linking cartridge ${name}.nes")
  add_custom_target(cart_${name} ALL DEPENDS ${image})
endfunction()
