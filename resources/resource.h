// Numbers of the program's resources, shared by kova.rc and the code.
#ifndef KOVA_RESOURCES_RESOURCE_H
#define KOVA_RESOURCES_RESOURCE_H

#define IDS_DESCRIPTION 1
#define IDI_MAIN 101
#define IDD_ABOUT 102
#define IDC_LATEST_INFO 1000

#endif
