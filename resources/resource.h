#pragma once

// Ids of the resources in the resource library JovResMv2 (resources/*.mvrc). The program
// includes this header; the resource compiler reads its #define lines.

// Project files
#define IDS_FILE_OPEN_FAILED 16387
#define IDS_FILE_SAVE_FAILED 16388
#define IDS_FILE_SAVE_FAILED_CAUSE 16389
#define IDS_FILE_SAVE_AUDIO_FOLDER_FAILED 16390
#define IDS_FILE_SAVE_AUDIO_COPY_FAILED 16391
#define IDS_FILE_OPEN_ERROR_NAMED 16392
#define IDS_PROJECT_TYPE_NAME 16801
#define IDS_FILE_INCOMPATIBLE 17050
#define IDS_FILE_FEATURES_MAY_DIFFER 17051

// Command history
#define IDS_UNDO_HISTORY_DEPTH 16415
#define IDS_UNDO_MENU_TEXT 32766
#define IDS_REDO_MENU_TEXT 32767

// Plug-in and application fault messages
#define IDS_PLUGIN_FAULT 271
#define IDS_APP_FAULT 272
#define IDS_FAULT_CAPTION 273
#define IDS_APP_FAULT_CLOSING 274

// UI fonts: the faces of the normal and the small fonts, and the face the program asks for
#define IDS_UI_FONT_FACE 16201
#define IDS_UI_SMALL_FONT_FACE 16202
#define IDS_APP_FONT_FACE 16249

// Dialog fields bound to typed values: the message for an entry outside the value's range
#define IDS_UI_RANGE_PROMPT 16204

// Names of the skin colour table's records
#define IDS_SKINCOLOR_TRACK_CONTROL_BACKGROUND 16410
#define IDS_SKINCOLOR_TRACK_CONTROL 16411
#define IDS_SKINCOLOR_TRACK_CONTROL_TEXT 16412
#define IDS_SKINCOLOR_TRACK_CONTROL_AREA_BACKGROUND 16413
#define IDS_SKINCOLOR_MUTE_ON 16417
#define IDS_SKINCOLOR_SOLO_ON 16418
#define IDS_SKINCOLOR_AUX_ENABLE_ACTIVE 16435
#define IDS_SKINCOLOR_UNNAMED 16436

// The product name
#define IDS_APP_TITLE 57344

// The start-up splash: its dialog, the picture and the two text lines
#define IDD_SPLASH 237
#define IDB_SPLASH 238
#define IDC_SPLASH_STATUS 1073
#define IDC_SPLASH_SECOND 1084

// The windowless controls: the drop-down arrows and the empty template of the popup site
#define IDB_DROPDOWN_ARROWS 151
#define IDD_POPUP_SITE 17026

// Audio files: the progress captions of import and export, and the export's size limit
#define IDS_IMPORTING 170
#define IDS_OFFLINE_RENDER_LIMIT 376
#define IDS_AND_RESAMPLING 16255
#define IDS_EXPORTING 16558

// The audio engine: its bring-up on the start-up splash, its messages, the device reports and
// the WDM profiling, and the audio recorder's command and take names
#define IDS_ENGINE_HALTED 142
#define IDS_AUDIO_NO_ACCESS 108
#define IDS_PROFILE_WARNING 259
#define IDS_AUDIO_OPEN_OPTIONS 266
#define IDS_RECORD_AUDIO_PATTERNS 294
#define IDS_TAKE_ROUND 298
#define IDS_TAKE_NAME_SEPARATOR 299
#define IDS_INIT_TRANSPORT 16560
#define IDS_INIT_FILTER_GRAPH 16561
#define IDS_INIT_REWIRE_PANEL 16562
#define IDS_REWIRE_DEVICE 16565
#define IDS_INIT_DSOUND 16563
#define IDS_INIT_WDM 16564
#define IDS_INIT_ASIO 16571
#define IDS_AUDIO_INIT_FAILED 16738
#define IDS_ENGINE_INIT_ERROR 16739
#define IDS_AUDIO_DEVICE_PROBLEM 16740
#define IDS_ENGINE_ERRORS_HEADING 16741
#define IDS_DOCUMENT_RATE_UNSUPPORTED 17023
#define IDS_PROFILE_DONE 17121
#define IDS_PROFILE_DONE_CAPTION 17122
#define IDS_DEVICES_EXCLUDED 17123
#define IDS_DEVICES_EXCLUDED_CAPTION 17124

// The optional message: its dialog (text, check box, OK), the check box's text and the message
// box's caption
#define IDD_OPTIONAL_MSG 16112
#define IDC_OPTMSG_CHECK 16113
#define IDC_OPTMSG_TEXT 16114
#define IDS_DONT_SHOW_AGAIN 263
#define IDS_PRODUCT_NAME 264

// MIDI input: the virtual ReWire port, a port's display name and an index without a port
#define IDS_MIDI_NO_DEVICE 358
#define IDS_RECORD_NEW_EVENTS 16479
#define IDS_REWIRE_MIDI_INPUT 16585
#define IDS_MIDI_PORT_NAME 16598

// Remote control: the commands of the maps and the names of the remote-controllable commands
#define IDS_RC_ASSIGN 16384
#define IDS_RC_UNASSIGN 16385
#define IDS_RC_MODIFY 16386
#define IDS_RC_CMD_PLAY_STOP 16711
#define IDS_RC_CMD_RECORD 16712
#define IDS_RC_CMD_REWIND 16713
#define IDS_RC_CMD_JOG_BACK 16714
#define IDS_RC_CMD_JOG_FORWARD 16715
#define IDS_RC_CMD_INVALID 16716
#define IDS_RC_CMD_TAP 16915
#define IDS_RC_SOURCE_UNKNOWN 16708
#define IDS_RC_TRACK_SOURCE 16709
#define IDS_RC_BINDING_NAME 16710
#define IDS_RC_ALL_PORTS 16420
#define IDS_RC_OMNI 16421
#define IDS_CONTROLLER_NUMBER 16468
#define IDS_RC_STOP_LEARNING 16545
#define IDS_RC_LEARN 16546
#define IDD_RC_QUICK_MOD 153
#define IDR_RC_QUICK_MOD_ACCEL 530

// Plug-in hosting: the insert menus and their categories, the browser's "all" category, the
// start-up lines, the preset prompts and texts, the program's own ReWire name; the browsers'
// fixed rows, extra categories and load failures
#define IDS_BROWSER_ALL 146
#define IDS_BROWSER_EMPTY 147
#define IDS_BROWSER_DISABLED 148
#define IDS_BROWSER_NO_INSTRUMENT 149
#define IDS_BROWSER_NO_INSTRUMENT_ITEM 150
#define IDS_INSTRUMENTS_AS_EFFECTS 16265
#define IDS_REWIRE_ENTRY_SUFFIX 17048
#define IDS_INSTRUMENT_ENTRY_SUFFIX 17049
#define IDS_ERR_LOAD_INSTRUMENT 16493
#define IDS_ERR_LOAD_EFFECT 16497
#define IDS_REWIRE_PLUGIN_MENU 16266
#define IDS_INIT_REWIRE 16267
#define IDS_AUDIO_PLUGIN_MENU 16490
#define IDS_SYNTH_PLUGIN_MENU 16491
#define IDS_PRESET_CONFIRM_DELETE 16494
#define IDS_PRESET_CONFIRM_OVERWRITE 16495
#define IDS_PRESETS_LABEL 16496
#define IDS_NO_PRESET 16498
#define IDS_PRESETS_UNAVAILABLE 16499
#define IDS_MIDI_PLUGIN_MENU 16570
#define IDS_INIT_AUDIO_PLUGINS 16572
#define IDS_INIT_SYNTHS 16573
#define IDS_INIT_NIVO 16574
#define IDS_SYNTH_CATEGORY 16736
#define IDS_MORVANE_REWIRE_NAME 17039
#define IDS_REWIRE_CATEGORY 17041

// The file dialogs: the import dialog's option child (its check box) and title, the Save As
// dialog's option child (its two check boxes) and the text of its first option, the audio
// subfolder's name, the import filter
#define IDS_AUDIO_FOLDER_NAME 205
#define IDD_IMPORT_OPTIONS 532
#define IDC_IMPORT_CONVERT_GROOVE 1161
#define IDC_SAVEAS_AUDIO_SUBFOLDER 1188
#define IDC_SAVEAS_EMPTY_UNUSED 1189
#define IDS_SAVEAS_AUDIO_SUBFOLDER 16256
#define IDS_IMPORT_TITLE 16543
#define IDS_IMPORT_FILTER 16904
#define IDD_SAVEAS_OPTIONS 17115

// The MIDI devices dialog, its button pictures (add, remove, up, down) and its keys.
#define IDD_MIDI_DEVICES 152
#define IDB_MIDI_PORT_ADD 246
#define IDB_MIDI_PORT_REMOVE 247
#define IDB_MIDI_PORT_UP 248
#define IDB_MIDI_PORT_DOWN 249
#define IDR_MIDI_PORTS_ACCEL 250
#define IDS_MIDI_PORT_UNAVAILABLE 269
#define IDS_MIDI_PORT_OPEN_FAILED 16853

// The application: its menu, accelerators and icon (128, also the document strings), the
// start-up and single-instance messages, the main window's
// class suffix in ReWire panel mode, the project filter, the message-box button captions
#define IDR_MAINFRAME 128
#define IDS_OLE_INIT_FAILED 100
#define IDS_REWIRE_APP_OPEN 363
#define IDS_ALREADY_RUNNING 16547
#define IDS_REWIRED_SUFFIX 16850
#define IDS_PROJECT_FILTER 16771
#define IDS_AUTOMATION_NOT_AVAILABLE 19900
#define IDS_NO_PROJECT_MODEL 19901
#define IDS_OPEN_WITHOUT_PROJECT_MODEL 19902
#define IDS_MB_ABORT 18485
#define IDS_MB_CANCEL 18486
#define IDS_MB_CONTINUE 18487
#define IDS_MB_DONT_ASK_AGAIN 18488
#define IDS_MB_DONT_TELL_AGAIN 18489
#define IDS_MB_DONT_SHOW_AGAIN 18490
#define IDS_MB_HELP 18491
#define IDS_MB_IGNORE 18492
#define IDS_MB_IGNORE_ALL 18493
#define IDS_MB_NO 18494
#define IDS_MB_NO_TO_ALL 18495
#define IDS_MB_OK 18496
#define IDS_MB_REPORT 18497
#define IDS_MB_RETRY 18498
#define IDS_MB_SKIP 18499
#define IDS_MB_SKIP_ALL 18500
#define IDS_MB_TRY_AGAIN 18501
#define IDS_MB_YES 18502
#define IDS_MB_YES_TO_ALL 18503

// The report of plug-ins that failed to load: the information page's address, the question, the
// address's two fields and the report's text
#define IDS_PLUGIN_INFO_ADDRESS 138
#define IDS_PLUGIN_INFO_QUESTION 139
#define IDS_PLUGIN_INFO_CLSID_FIELD 140
#define IDS_PLUGIN_INFO_NAME_FIELD 141
#define IDS_PLUGINS_FAILED_TO_LOAD 16722

// The groove player's property page: its dialog, its caption, the help file's name (opened in
// the help folder the page is given) and its controls
#define IDD_GROOVE_PLAYER_PAGE 200
#define IDS_GROOVE_PLAYER_PAGE_CAPTION 5
#define IDS_GROOVE_PLAYER_HELP_FILE 4
#define IDC_GP_VOLUME 1001
#define IDC_GP_METRONOME 1002
#define IDC_GP_PLAY_CLIPS 1003
#define IDC_GP_PREVIEW 1004
#define IDC_GP_FIRST_TONE 1005
#define IDC_GP_FIRST_PITCH 1006
#define IDC_GP_FIRST_VELOCITY 1007
#define IDC_GP_OTHER_TONE 1008
#define IDC_GP_OTHER_PITCH 1009
#define IDC_GP_OTHER_VELOCITY 1010
#define IDC_GP_TONE_DURATION 1011

// The popup patch browser's insert-instrument strip: the first source button's text, the two
// buttons' tooltips and their picture (the second button's text is IDS_SYNTH_CATEGORY)
#define IDS_INSERT_DEVICE_CHAINS 17015
#define IDS_INSERT_CHAINS_TIP 334
#define IDS_INSERT_INSTRUMENTS_TIP 335
#define IDB_INSERT_SOURCE_BUTTON 17137
// The shell's small dialogs (undo history, time signature, song information, About and
// trademarks, metronome): their templates, strings and pictures
#define IDD_UNDO_HISTORY 134
#define IDD_TIME_SIGNATURE 242
#define IDD_SONG_INFO 17044
#define IDD_ABOUT 100
#define IDD_TRADEMARKS 973
#define IDD_METRONOME 490
#define IDB_ABOUT_PICTURE 141
#define IDB_ABOUT_ANIMATION 561
#define IDB_TRADEMARK_MP3 328
#define IDB_TRADEMARK_REWIRE 329
#define IDB_TRADEMARK_ASIO 330
#define IDS_UNDO_HISTORY_CLEAR_ASK 16395
#define IDS_UNDO_HISTORY_START 16437
#define IDS_INSERT_TIME_SIGNATURE 16456
#define IDS_DELETE_TIME_SIGNATURE 16457
#define IDS_CHANGE_TIME_SIGNATURE 16683
#define IDS_ABOUT_WEB_ADDRESS 16542
#define IDS_TRADEMARK_ASIO 16768
#define IDS_TRADEMARK_REWIRE 16769
#define IDS_METRONOME_WAVE_EXTENSION 16552
// The mixer strips (the bus view's bus, main and tempo strips): the buttons, the active frame and
// tile, the meter column's frames, the lane drop-down, the phase menu and its item, the texts
#define IDB_STRIP_ARM 17101
#define IDB_STRIP_MUTE 17103
#define IDB_STRIP_FRAME_ACTIVE 17107
#define IDB_STRIP_TILE_ACTIVE 17108
#define IDB_STRIP_METER_ACTIVE 17111
#define IDB_STRIP_AUTOMATION 17112
#define IDB_STRIP_METER_INACTIVE 17186
#define IDB_LANE_DROPDOWN 16882
#define IDB_LANE_DROPDOWN_ON 16883
#define IDR_STRIP_MENU 17185
#define ID_STRIP_PHASE_INVERT 33084
#define IDS_STRIP_MUTE 143
#define IDS_STRIP_WIDTH_HINT 305
#define IDS_STRIP_AUTOMATION 306
#define IDS_TEMPO_MAXIMUM 313
#define IDS_LANE_AUTO 355
#define IDS_TEMPO 16253
#define IDS_STRIP_VOLUME 16396
#define IDS_STRIP_WIDTH 16408
#define IDS_EFFECTS 16466
#define IDS_TRACK_BUS_AUTOMATION 16581
#define IDS_LANE_DISPLAY 16784
#define IDS_STRIP_ARM 16817
#define IDS_LATCH_PARAM 16841
#define IDS_STRIP_BALANCE 16857
#define IDS_AUTOMATION_OUTPUTS 16884
// The process commands' parameter dialogs: Slide (amount, first unit button), Length (percent,
// start times, durations), Transpose (semitones), Scale Velocity (begin, end, percentages)
#define IDD_PROCESS_SLIDE 202
#define IDC_PROCESS_SLIDE_AMOUNT 1060
#define IDC_PROCESS_SLIDE_UNITS 1061
#define IDD_PROCESS_LENGTH 256
#define IDC_PROCESS_LENGTH_PERCENT 1642
#define IDC_PROCESS_LENGTH_STARTS 1275
#define IDC_PROCESS_LENGTH_DURATIONS 1148
#define IDD_PROCESS_TRANSPOSE 301
#define IDC_PROCESS_TRANSPOSE_AMOUNT 1060
#define IDD_PROCESS_SCALE_VELOCITY 303
#define IDC_PROCESS_VELOCITY_BEGIN 1198
#define IDC_PROCESS_VELOCITY_END 1199
#define IDC_PROCESS_VELOCITY_PERCENT 1442
// The progress window of long operations and the question after a failed audio profiling:
// their dialogs, controls and the question's caption
#define IDD_PROGRESS 167
#define IDC_PROGRESS_STATUS 1027
#define IDC_PROGRESS_BAR 1028
#define IDD_PROFILE_FAILED 17120
#define IDC_PROFILE_FAILED_MESSAGE 1190
#define IDC_PROFILE_DONT_ASK 1193
#define IDS_PROFILING_FAILED_CAPTION 330
// Groove quantize: the page of the command's sheet, the groove file browser's panel and Define
// Groove, with their controls
#define IDD_GROOVE_QUANTIZE 343
#define IDD_GROOVE_BROWSE_PANEL 247
#define IDD_GROOVE_DEFINE 248
#define IDC_GQ_FILE 1489
#define IDC_GQ_BROWSE 1490
#define IDC_GQ_GROOVE 1491
#define IDC_GQ_RESOLUTION 1492
#define IDC_GQ_SENSITIVITY 1493
#define IDC_GQ_OUTSIDE 1494
#define IDC_GQ_TIME_SLIDER 1495
#define IDC_GQ_TIME 1496
#define IDC_GQ_DURATION_SLIDER 1497
#define IDC_GQ_DURATION 1498
#define IDC_GQ_VELOCITY_SLIDER 1499
#define IDC_GQ_VELOCITY 1500
#define IDC_GQ_DEFINE 1501
#define IDC_GQ_ONLY_NOTES 1118
#define IDC_GQ_SET_DEFAULT 444
#define IDC_GQ_GO_TO_DEFAULT 448
#define IDC_GD_SOURCE 1045
#define IDC_GD_SIZE 1251
#define IDC_GD_LENGTH 1187
#define IDC_GD_PPQ 1115
#define IDC_GD_FOLDER 1696
#define IDC_GD_FILE 1253
#define IDC_GD_FORMAT 1254
#define IDC_GD_NAME 1255
#define IDC_GD_DELETE 1184
// Missing audio: the "Find Missing Audio" panel and its controls, the search dialog and its
// controls, the wave filter and the search's texts
#define IDD_MISSING_AUDIO_PANEL 17013
#define IDC_MISSING_MOVE 17010
#define IDC_MISSING_COPY 17011
#define IDC_MISSING_REFERENCE 17012
#define IDC_MISSING_SKIP_ALL 17014
#define IDC_MISSING_SEARCH 17015
#define IDD_SEARCH_MISSING_AUDIO 17009
#define IDC_SEARCH_RESULTS 17016
#define IDC_SEARCH_PATH 17017
#define IDS_MISSING_AUDIO_FILTER 220
#define IDS_SEARCH_FILE_NAME 227
#define IDS_SEARCH_PATH 228
#define IDS_SEARCH_STOP 229
#define IDS_SEARCH_CANCEL 230
// The start-up's splash status while the WDM audio devices are profiled
#define IDS_PROFILING_WDM 16566
// The device-chain view: its panels' buttons, "Add" bars, chain buttons, tile, drag cursor and
// texts, the effect slider (DeviceChain.mvrc)
#define IDB_DC_SETTINGS 17157
#define IDB_DC_BYPASS 17161
#define IDB_DC_SAVE_PRESET 16965
#define IDB_DC_SAVE_PRESET_ON 16968
#define IDB_DC_PROPERTY_PAGE 17163
#define IDB_DC_PRESET 16966
#define IDB_DC_ADD_FX 17168
#define IDB_DC_ADD_NIVO 17169
#define IDB_DC_ADD_INSTRUMENT 17170
#define IDB_DC_CHOOSE_CHAIN 17025
#define IDB_DC_SAVE_CHAIN 17184
#define IDB_DC_TILE 17093
#define IDC_DC_DRAG 17009
#define IDS_DC_SETTINGS 345
#define IDS_DC_BYPASS 16856
#define IDS_DC_SAVE_PRESET 16719
#define IDS_DC_PROPERTY_PAGE 16743
#define IDS_DC_SELECT_PRESET 16793
#define IDS_DC_TITLE_TRACK 248
#define IDS_DC_TITLE_BUS 249
#define IDS_DC_CHOOSE_CHAIN 250
#define IDS_DC_SAVE_CHAIN 117
#define IDS_DC_ADD_FX 256
#define IDS_DC_ADD_NIVO 257
#define IDS_DC_ADD_INSTRUMENT 258
#define IDS_DC_PASTE 16676
#define IDS_DC_INSERT 17033
#define IDS_DC_INSERT_NIVO 17034
#define IDS_DC_INSERT_INSTRUMENT 17035
#define IDS_DC_INSERT_AUDIO_EFFECT 17036
#define IDS_DC_REPLACE_NIVO 17037
#define IDS_DC_REPLACE_AUDIO_EFFECT 17038
#define IDS_DC_REPLACE_INSTRUMENT 16430
#define IDS_DC_CUT 368
#define IDS_DC_COPY 369
#define IDS_DC_PASTE_DEVICE 370
#define IDS_DC_DELETE 371
#define IDB_DC_FX_SLIDER 17003
#define IDS_DC_TRACK_ID 16423
#define IDS_DC_ASSIGNED 16651
#define IDS_DC_PRESETS 362

// Container inspector: the logo row's picture (the panes' other pictures and texts are used by
// number in ContainerInspector.mvrc and the panes)
#define IDB_CONTAINER_INSP_LOGO 17150

// Pattern editor: the labels of its edits and the texts of its empty state
#define IDS_PE_TOGGLE_FLAM 133
#define IDS_PE_LEGATO 134
#define IDS_PE_EMPTY_HINT 206
#define IDS_PE_EMPTY_BUTTON 241
#define IDS_PE_MOVE_EVENTS 16611
#define IDS_PE_MOVE_EVENT 16612
#define IDS_PE_CROP_EVENTS 16613
#define IDS_PE_DELETE_EVENTS 16614
#define IDS_PE_DELETE_EVENT 16615
#define IDS_PE_MODIFY_EVENTS 16677
#define IDS_PE_REASSIGN_TO 16641
#define IDS_PE_REASSIGN 16643
#define IDS_PE_SPLIT_UNTIL 16820
#define IDS_PE_SPLIT_FROM 16821
#define IDR_PE_CONTEXT_MENU 292
#define IDS_PE_ENABLED 16788
#define IDS_PE_DISABLED 16789
#define IDS_PE_RESHAPE_VELOCITIES 16808
#define IDS_PE_CHANGE_VELOCITY 16809
#define IDS_PE_DRAW_NOTES 16810
#define IDS_PE_ERASE_NOTES 16811

// Pattern browser: the file list's play and stop pictures, the pattern extensions it lists (the
// wave's is IDS_METRONOME_WAVE_EXTENSION), its preview message and its drag's label; the browser
// panel's skin, tile, tab and button texts
#define IDB_BROWSER_PLAY 17000
#define IDB_BROWSER_STOP 17043
#define IDS_PTN_EXTENSION 16594
#define IDS_MID_EXTENSION 16916
#define IDS_PREVIEW_FAILED 122
#define IDS_DRAG_PATTERN_FROM_DISK 16624
#define IDB_BROWSER_PANEL_SKIN 17027
#define IDB_BROWSER_PANEL_TILE 17096
#define IDS_BROWSER_CREATE_SHORTCUT 292
#define IDS_BROWSER_STOP_PREVIEW 346
#define IDS_BROWSER_TAB_BROWSE 16966
#define IDS_BROWSER_TAB_EXPLORE 16967
#define IDS_BROWSER_TAB_PROJECT 16968
#define IDB_BIN_IMAGES 564
#define IDS_BIN_ROW_FORMAT 16623
#define IDS_BIN_TITLE 16648
#define IDS_BIN_IN_USE 16445
#define IDS_BIN_NOT_IN_USE 16446
#define IDS_BIN_DELETE 16477

// Groove matrix: the labels of the recorder's and the model's commands (the matrix's other texts
// and pictures follow here)
#define IDS_GROOVE_RECORD 321
#define IDS_GROOVE_RENAMED 17470
#define IDS_GROOVE_INSERT 17471
#define IDS_GROOVE_REMOVE 17472
#define IDS_GROOVE_CLEAR 17473
#define IDS_GROOVE_REORDER 17474

// Arrangement frame and track column: the time ruler's menu of time signatures
#define IDR_ARRANGE_RULER_MENU 529

// Track strips and the track view: the strip's pictures, its menus and tooltip texts
#define IDB_TRACK_INPUT_MONITORING 17100
#define IDB_TRACK_ROUTING_OVERRIDE 17102
#define IDB_TRACK_SOLO 17104
#define IDB_TRACK_SHOW_INSTRUMENT 17187
#define IDB_TRACK_MIDI_ACTIVITY 226
#define IDB_TRACK_OUTPUT_CHOOSER 323
#define IDB_TRACK_OUTPUT_CHOOSER_PLAIN 17113
#define IDB_TRACK_OUTPUT_CHOOSER_BYPASSED 577
#define IDR_TRACK_VIEW_MENU 136
#define IDR_TRACK_AUDIO_INPUT_MENU 17097
#define IDS_TRACK_SOLO_TIP 17480
#define IDS_TRACK_OUTPUT_CHOOSER_TIP 17481
#define IDS_TRACK_PRESET_TIP 17482
#define IDS_TRACK_AUDIO_INPUT_TIP 17483
#define IDS_TRACK_METER_TIP 17484
// Explorer page and shortcut bar of the pattern browser: the bar's pictures, texts, name
// dialogs (with their edit 1186) and context menu; the "In project" list's two buttons and
// their tooltips
#define IDS_SHORTCUT_REMOVE_PROMPT 293
#define IDS_SHORTCUT_DEFAULT_NAME 296
#define IDS_SHORTCUT_DEFAULT_FOLDER 297
#define IDB_SHORTCUT_DISC 17053
#define IDB_SHORTCUT_FOLDER 17054
#define IDD_SHORTCUT_CREATE 17055
#define IDD_SHORTCUT_RENAME 17056
#define IDR_SHORTCUT_MENU 17057
#define IDC_SHORTCUT_NAME 1186
#define IDS_SHORTCUT_SAVE_FAILED 16969
#define IDB_BIN_DELETE_UNUSED 473
#define IDB_BIN_DELETE_BUTTON 363
#define IDB_BIN_DELETE_PRESSED 472
#define IDS_BIN_DELETE_UNUSED_TIP 16673
#define IDS_BIN_DELETE_TIP 16791
// Track patch view: the name of the instrument "No Instrument" leaves, the device-chain files'
// extension it lists
#define IDS_PATCH_NO_INSTRUMENT 154
#define IDS_DEVICE_CHAIN_EXTENSION 16865

// The pattern editor's first control strip: its pictures, texts and record options menu
#define IDB_PSEQ_STRIP_LEFT 360
#define IDB_PSEQ_STRIP_TILE 361
#define IDB_PSEQ_STRIP_RIGHT 362
#define IDB_PSEQ_NEW 17175
#define IDB_PSEQ_SEND 17176
#define IDB_PSEQ_NAME 389
#define IDB_PSEQ_PREVIEW 170
#define IDB_PSEQ_PREVIEW_HOT 171
#define IDB_PSEQ_RECORD 172
#define IDB_PSEQ_RECORD_HOT 173
#define IDB_PSEQ_RECORD_PRESSED 177
#define IDB_PSEQ_RECORD_OPTIONS 595
#define IDB_PSEQ_SELECTION_TOOL 17174
#define IDB_PSEQ_NOTES_TOOL 17173
#define IDB_PSEQ_AUTOMATION_TOOL 17172
#define IDB_PSEQ_LANE 424
#define IDB_PSEQ_LANE_ON 434
#define IDB_PSEQ_SPINNER 594
#define IDR_PSEQ_RECORD_OPTIONS 17008
#define ID_PSEQ_CONSTANT_VELOCITY 33019
#define ID_PSEQ_OVERWRITE 33020
#define ID_PSEQ_STEP_RECORD 33021
