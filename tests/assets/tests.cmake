# The committed models, sounds and images are exactly what the generator makes.
add_test(NAME assets_reproducible COMMAND assetgen --check ${CMAKE_SOURCE_DIR}/resources)
