// The serial link's process-wide state and its program-start values.
#include <cstring>

#include "wicket/serial/link.h"

namespace {
// A standard port with what its IRQ (0-7, on the master) derives.
constexpr wk_com_port com_port(int n) {
  const pc::ComResources& com = pc::STANDARD_COM[n];
  return {com.base, com.irq, uint8_t(pc::IRQ0_VECTOR + com.irq), uint8_t(1 << com.irq),
          uint8_t(pc::OCW2_SPECIFIC_EOI + com.irq)};
}
}  // namespace

const wk_com_port wk_com_table[4] = {com_port(0), com_port(1), com_port(2), com_port(3)};

int16_t wk_FOSSIL = 0;
int16_t wk_Digiboard = 0;
uint16_t wk_uart_base = 0;
uint16_t wk_irq = 0;
uint8_t wk_irq_vector = 0;
uint8_t wk_irq_mask = 0;
uint8_t wk_eoi_command = 0;
int16_t wk_port_spec = 0;
uint8_t wk_port_open = 0;
uint16_t wk_fossil_init = 0x1C00;
uint16_t wk_digi_outbuf = 0;
int16_t wk_remote_prefix = 0;

uint8_t RQUEUE[WK_RQUEUE_SIZE];
volatile uint16_t wk_rq_in = 0;
volatile uint16_t wk_rq_out = 0;
volatile uint16_t wk_rq_count = 0;
uint8_t TQUEUE[WK_TQUEUE_SIZE];
volatile uint16_t wk_tq_in = 0;
volatile uint16_t wk_tq_out = 0;
volatile uint16_t wk_tq_count = 0;

volatile uint8_t wk_ier_shadow = 0;
uint16_t wk_tx_burst = 0;
volatile uint8_t wk_rx_hold = 0;
volatile uint8_t wk_xoff_hold = 0;
volatile uint8_t wk_tx_restart = 0;
volatile uint16_t wk_tx_active = 0;
volatile uint16_t wk_tx_overflow = 0;
volatile uint16_t wk_abort_flag = 0;
uint16_t wk_ctrlk_check = 0;
volatile int16_t wk_carrier_check = 1;
volatile int16_t wk_cts_low = 0;
int16_t wk_dsr = 0, wk_dcd = 0, wk_dtr = 0;

volatile int16_t wk_carrier_lost = 0;
volatile int16_t wk_timer_busy = 0;

volatile uint16_t wk_ticks = 0;
volatile uint16_t wk_cd_countdown = 10;
volatile uint16_t wk_cd_misses = 0;
volatile uint8_t wk_kybd_warn = 2;
volatile uint8_t wk_kybd_limit = 5;
volatile uint8_t wk_idle_minutes = 0;
volatile uint8_t wk_idle_seconds = 0;
volatile uint8_t wk_kit_seconds = 0;
volatile uint16_t wk_beep_ticks = 4;
volatile int16_t wk_beep_active = 0;
volatile int16_t wk_kybd_timeout = 0;
volatile int16_t wk_status_due = 0;

uint16_t wk_drain_steps = 0;
uint16_t wk_stall_count = 0;

uint8_t wk_saved_lcr = 0;
uint8_t wk_saved_mcr = 0;
uint8_t wk_saved_pic1 = 0;
uint8_t wk_saved_pic2 = 0;
pc::Handler wk_old_irq_vector = nullptr;
pc::Handler wk_old_int08 = nullptr;
pc::Handler wk_old_int23 = nullptr;
uint8_t wk_vectors_hooked = 0;
uint8_t wk_filters_hooked = 0;

void wk_serial_init() {
  wk_FOSSIL = 0;
  wk_Digiboard = 0;
  wk_uart_base = 0;
  wk_irq = 0;
  wk_irq_vector = 0;
  wk_irq_mask = 0;
  wk_eoi_command = 0;
  wk_port_spec = 0;
  wk_port_open = 0;
  wk_fossil_init = 0x1C00;
  wk_digi_outbuf = 0;
  wk_remote_prefix = 0;

  std::memset(RQUEUE, 0, sizeof RQUEUE);
  std::memset(TQUEUE, 0, sizeof TQUEUE);
  wk_rq_in = 0;
  wk_rq_out = 0;
  wk_rq_count = 0;
  wk_tq_in = 0;
  wk_tq_out = 0;
  wk_tq_count = 0;
  wk_ier_shadow = 0;
  wk_tx_burst = 0;
  wk_rx_hold = 0;
  wk_xoff_hold = 0;
  wk_tx_restart = 0;
  wk_tx_active = 0;
  wk_tx_overflow = 0;
  wk_abort_flag = 0;
  wk_ctrlk_check = 0;
  wk_carrier_check = 1;
  wk_cts_low = 0;
  wk_dsr = 0;
  wk_dcd = 0;
  wk_dtr = 0;

  wk_carrier_lost = 0;
  wk_timer_busy = 0;
  wk_ticks = 0;
  wk_cd_countdown = 10;
  wk_cd_misses = 0;
  wk_kybd_warn = 2;
  wk_kybd_limit = 5;
  wk_idle_minutes = 0;
  wk_idle_seconds = 0;
  wk_kit_seconds = 0;
  wk_beep_ticks = 4;
  wk_beep_active = 0;
  wk_kybd_timeout = 0;
  wk_status_due = 0;

  wk_drain_steps = 0;
  wk_stall_count = 0;
  wk_saved_lcr = 0;
  wk_saved_mcr = 0;
  wk_saved_pic1 = 0;
  wk_saved_pic2 = 0;
  wk_old_irq_vector = nullptr;
  wk_old_int08 = nullptr;
  wk_old_int23 = nullptr;
  wk_vectors_hooked = 0;
  wk_filters_hooked = 0;
}
