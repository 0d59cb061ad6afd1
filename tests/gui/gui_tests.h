#pragma once
// One runner per test class; main() runs them all in one application.
int RunSettingsDialogTests(int argc, char** argv);
int RunMainWindowTests(int argc, char** argv);
int RunBatchTests(int argc, char** argv);
int RunNativeTextTests(int argc, char** argv);
int RunAccessibilityTests(int argc, char** argv);
int RunSlipsTests(int argc, char** argv);
int RunSharedFileTests(int argc, char** argv);
