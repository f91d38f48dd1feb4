# Sources compiled on their own, outside the batches.
set(HUBDESK_UNITY_SKIP
  # The test main sits alone in its object, so a program with a main of its
  # own does not pull it out of the support library.
  tests/support/TestMain.cpp
  # libdvbpsi's headers may be included once a source.
  tests/support/DvbPsiEncoder.cpp
  # These define file-local names that another source of the same batch
  # defines too.
  devmgr/devices/EncoderForm.cpp
  devmgr/devices/QAM_One.cpp
  devmgr/devices/QAM_OneNitReplacement.cpp
  devmgr/devices/QAM_OneProgramRead.cpp
  devmgr/psi/PsiTree.cpp
  devmgr/psi/PsiUpload.cpp
  devmgr/tseditors/NITForm.cpp
  devmgr/tseditors/ProgramTransfer.cpp
  devmgr/tseditors/TSFormFieldEdits.cpp
  devmgr/tseditors/TSFormTableMenus.cpp
  devmgr/tseditors/TSFrame.cpp
  hubdesk/devpages/EncoderMuxLink.cpp
  hubdesk/devpages/EncoderStatus.cpp
  hubdesk/devpages/MuxTransfers.cpp
  hubdesk/devpages/QpskModulatorPage.cpp
  hubdesk/devpages/ScramblerMuxLink.cpp
  hubdesk/mainwin/DeviceLink.cpp
  hubdesk/mux/SingleMuxPidSources.cpp
  hubdesk/nit/NitDeletes.cpp
  hubdesk/nit/NitGrids.cpp
  hubdesk/nit/NitOperations.cpp
  hubdesk/nit/NitTreeLookups.cpp
  hubdesk/nit/NitTrees.cpp
  hubdesk/singlemux/DescriptorLists.cpp
  hubdesk/singlemux/InputProgramTree.cpp
  hubdesk/twomux/MuxQuery.cpp
  platform/Dialogs.cpp
  tests/hubdesk/devpages/test_DvbtModulatorPage.cpp
  tests/hubdesk/devpages/test_EncoderParameterSend.cpp
  tests/hubdesk/devpages/test_EncoderSendSetting.cpp
  tests/hubdesk/devpages/test_H264EncoderPage.cpp
  tests/hubdesk/devpages/test_MuxTransfers.cpp
  tests/hubdesk/devpages/test_NitBlocks.cpp
  tests/hubdesk/devpages/test_Qam4ModulatorPage.cpp
  tests/hubdesk/devpages/test_QamModulatorPage.cpp
  tests/hubdesk/devpages/test_ReadSetting.cpp
  tests/hubdesk/devpages/test_ScramblerMuxLink.cpp
  tests/hubdesk/devpages/test_SendSetting.cpp
  tests/hubdesk/nit/test_NitOperations.cpp
  tests/hubdesk/nit/test_NitTrees.cpp
  tests/hubdesk/twomux/test_MuxSendSetting.cpp
  tests/hubdesk/twomux/test_MuxSettings.cpp
  tests/hubdesk/twomux/test_ProgramTrees.cpp
  devmgr/devices/DVB_T.cpp
  devmgr/devices/DVB_C_8QAM_Form.cpp
  # New sources of the IP-output multiplexer, kept out of the batches so the
  # batches of the sources after them stay as they were.
  devmgr/devices/FromIpm128Editor.cpp
  devmgr/devices/FromIpm128Menus.cpp
  devmgr/devices/OutputTableEdits.cpp
  devmgr/tseditors/CaAssociationBlocks.cpp
  devmgr/devices/FromIpm128PassThrough.cpp
)
