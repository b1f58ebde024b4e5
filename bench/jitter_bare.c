/* The machine's own floor for periodic wake-ups: a loop on absolute
   clock_nanosleep deadlines of CLOCK_MONOTONIC, printing the wake-up time of
   each period in seconds. Usage: jitter_bare PERIOD_MS SECONDS [fifo] */
#define _GNU_SOURCE
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const long period_ns = atol(argv[1]) * 1000000L;
  const long count = (long)(atof(argv[2]) * 1e9 / period_ns);
  if (argc > 3 && strcmp(argv[3], "fifo") == 0) {
    struct sched_param sp = {.sched_priority = 80};
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) != 0) fprintf(stderr, "no SCHED_FIFO\n");
  }
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  double* t = malloc(sizeof(double) * (size_t)count);
  if (!t) return 1;
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (long k = 0; k < count; ++k) {
    next.tv_nsec += period_ns;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      next.tv_sec += 1;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    t[k] = (double)now.tv_sec + now.tv_nsec * 1e-9;
  }
  for (long k = 0; k < count; ++k) printf("%.9f\n", t[k]);
  free(t);
  return 0;
}
