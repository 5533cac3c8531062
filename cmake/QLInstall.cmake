# What `cmake --install` puts on a machine: the service program with its proxy
# auto-configuration helper and the tray program with its restart script, all
# in one root-owned folder (the service keeps its settings file there), and the
# entry that starts the tray program in every desktop session.
set(QL_INSTALL_DIR /opt/tv_agent CACHE PATH "Folder of the installed programs")
set(QL_AUTOSTART_DIR /etc/xdg/autostart CACHE PATH "Folder of the desktop sessions' autostart entries")

install(TARGETS tv_agent tv_agent_pac tv_agent_svc_ui RUNTIME DESTINATION ${QL_INSTALL_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tray/reboot_svc_ui.sh DESTINATION ${QL_INSTALL_DIR})
configure_file(${PROJECT_SOURCE_DIR}/tray/tv_agent_svc_ui.desktop.in ${PROJECT_BINARY_DIR}/tv_agent_svc_ui.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tv_agent_svc_ui.desktop DESTINATION ${QL_AUTOSTART_DIR})
