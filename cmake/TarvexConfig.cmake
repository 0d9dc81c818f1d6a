# find_package(Tarvex): the installed runtime and plugin library.
#   Tarvex::tarvex            the runtime (static), C++20
#   Tarvex::genplug           the plugin library; links Tarvex::codegen_interface
#                             (the plugin messages and the generator interface)
#                             and Tarvex::tarvex
#   Tarvex::tvxgen            the schema generator, which runs plugins
# Headers are included as in the source tree: "plugin/plugin.h",
# "veltra/tarvex/descriptor.h", the generated "plugin/plugin.tvx.h".
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/TarvexTargets.cmake")
