#pragma once
// The main window for code that reaches it only through its services (the
// tests and benchmarks), without the window's own header.
#include "hubdesk/PageServices.h"

#include <QMainWindow>

#include <memory>

class ServedWindow {
public:
    ServedWindow() = default;
    ServedWindow(std::unique_ptr<QMainWindow> window, std::unique_ptr<PageServices> services)
        : m_services(std::move(services)), m_window(std::move(window)) {}

    PageServices* operator->() const { return m_services.get(); }
    PageServices& operator*() const { return *m_services; }
    // Test seam: the window itself, as a parent or context.
    QMainWindow* get() const { return m_window.get(); }
    explicit operator bool() const { return m_window != nullptr; }
    // Test seam: closes the window; its services go first.
    void reset() {
        m_services.reset();
        m_window.reset();
    }

private:
    std::unique_ptr<PageServices> m_services;
    std::unique_ptr<QMainWindow> m_window;
};

// Test seam: a new main window and its services (the tests and benchmarks).
ServedWindow NewServedWindow();
