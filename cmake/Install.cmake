# cmake --install: the flat program folder and the service's systemd unit.
set(ZEL_INSTALL_DIR "${CMAKE_INSTALL_PREFIX}/zelbackup" CACHE PATH
    "Folder that receives the programs and components (the program folder)")
set(ZEL_SYSTEMD_UNIT_DIR "/etc/systemd/system" CACHE PATH "Folder of the systemd system units")
set(ZEL_AUTOSTART_DIR "/etc/xdg/autostart" CACHE PATH "Folder of the XDG autostart entries of every user's session")

foreach(alvo ZelBackup ZelBackupTask ZelBackupService ZelBackupTray ZelBackupUpdate rar zelbackupcloud AmazonS3)
  if(TARGET ${alvo})
    # Programs find the components beside them, in build/bin as installed. The build tree gets the same search
    # path: CMake's own build path would be padded with empty entries for the install rewrite, and an empty
    # entry makes the loader look for libraries in whatever folder the program is started from.
    set_target_properties(${alvo} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${alvo}
      RUNTIME DESTINATION ${ZEL_INSTALL_DIR}
      LIBRARY DESTINATION ${ZEL_INSTALL_DIR})
  endif()
endforeach()

if(TARGET ZelBackupService)
  configure_file(${CMAKE_SOURCE_DIR}/src/service/ZelBackup3.service.in
                 ${CMAKE_BINARY_DIR}/ZelBackup3.service @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/ZelBackup3.service DESTINATION ${ZEL_SYSTEMD_UNIT_DIR})
endif()

# The tray's sounds beside the programs, and the tray started at every desktop log-in.
if(TARGET ZelBackupTray)
  install(FILES ${ZEL_ARQUIVOS_SONS} DESTINATION ${ZEL_INSTALL_DIR})
  configure_file(${CMAKE_SOURCE_DIR}/src/tray/zelbackup-tray.desktop.in
                 ${CMAKE_BINARY_DIR}/zelbackup-tray.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/zelbackup-tray.desktop DESTINATION ${ZEL_AUTOSTART_DIR})
endif()

# The installation's access model: a system group whose members may use the system, and the program folder for
# root and that group only. ZelBackupUpdate Y, run once as root in the installed folder, gives the files the
# programs share there the same access. A staged install (DESTDIR) makes no group: the package's scripts do.
install(CODE "
  set(zel_pasta \"\$ENV{DESTDIR}${ZEL_INSTALL_DIR}\")
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND getent group ${ZEL_GRUPO_SISTEMA} RESULT_VARIABLE zel_sem_grupo OUTPUT_QUIET ERROR_QUIET)
    if(NOT zel_sem_grupo EQUAL 0)
      execute_process(COMMAND groupadd --system ${ZEL_GRUPO_SISTEMA})
    endif()
    execute_process(COMMAND chgrp ${ZEL_GRUPO_SISTEMA} \${zel_pasta})
  endif()
  execute_process(COMMAND chmod 2770 \${zel_pasta})
")
