// The QUOTIX application.
