#pragma once
// Shared by the resource script and the code.

#define IDD_MAIN 103
#define IDI_BRANTLE 101

#define IDC_FILE 1000
#define IDC_BROWSE 1001
#define IDC_PORT 1003
#define IDC_SEND 1004
#define IDC_IP 1005
#define IDC_PROTOCOL 1006
#define IDC_ARGS 1007
#define IDC_IP_LABEL 1008
#define IDC_PORT_LABEL 1009
