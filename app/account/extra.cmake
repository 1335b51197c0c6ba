# The reCAPTCHA dialog runs the provider's check in an embedded web view that
# talks back over a web channel.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets WebChannel)
target_link_libraries(App PUBLIC Qt6::WebEngineWidgets Qt6::WebChannel)
