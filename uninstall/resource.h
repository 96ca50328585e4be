// Resource and control numbers, shared by uninstall.rc and the code.
#pragma once

#define IDI_UNINSTALL 17
#define IDB_LOGO 401
#define IDC_LOGO 402
#define IDD_UNINSTALL 403
#define IDC_CANCEL_BUTTON 404
#define IDC_REMOVE 405
#define IDC_THANKS 410
#define IDC_PROMPT 411
#define IDC_ALL_USERS 424
#define IDC_CURRENT_USER 425
