/* Preloaded into Qtractor where the machine has no ALSA sequencer
   (/dev/snd/seq): Qtractor will not start its engine without one. Plug-ins on
   a MIDI track are fed by Qtractor's own MIDI manager, so nothing the run
   needs goes through these calls; they only answer as an empty sequencer. */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

/* The state behind the opaque snd_seq_t pointer that Qtractor holds. snd_seq_open allocates it,
   the calls that need it cast the handle back, and snd_seq_close frees it, after which the handle
   must not be used. */
struct no_seq
{
    int client;
    /* Ports made so far, which is also the number the next one gets. */
    int ports;
    int pipe_fds[2]; /* a descriptor to poll that never becomes readable */
};

/* Goes up with each successful open and is not lowered by a close, so two handles never share a
   number: the first gets 128, the next 129. */
static int next_client = 128;

int snd_seq_open (snd_seq_t** handle, const char* name, int streams, int mode)
{
    struct no_seq* s = calloc (1, sizeof *s);
    (void) name; (void) streams; (void) mode;
    /* The pipe is tried only once s exists, and free accepts NULL, so one branch serves both
       failures. *handle is left unset then. */
    if (s == NULL || pipe (s->pipe_fds) != 0)
    {
        free (s);
        return -ENOMEM;
    }
    s->client = next_client++;
    *handle = (snd_seq_t*) s;
    return 0;
}

int snd_seq_close (snd_seq_t* handle)
{
    struct no_seq* s = (struct no_seq*) handle;
    /* The write end stays open until here, because closing it earlier would make poll report a
       hang-up on the read end. */
    close (s->pipe_fds[0]);
    close (s->pipe_fds[1]);
    free (s);
    return 0;
}

int snd_seq_client_id (snd_seq_t* handle) { return ((struct no_seq*) handle)->client; }
int snd_seq_create_simple_port (snd_seq_t* handle, const char* n, unsigned int c, unsigned int t)
{
    (void) n; (void) c; (void) t;
    /* Counts up from the zero calloc left: the first port is 0, the second 1. */
    return ((struct no_seq*) handle)->ports++;
}
/* Must agree with the single entry that snd_seq_poll_descriptors fills in. */
int snd_seq_poll_descriptors_count (snd_seq_t* handle, short events) { (void) handle; (void) events; return 1; }
int snd_seq_poll_descriptors (snd_seq_t* handle, struct pollfd* fds, unsigned int space, short events)
{
    (void) events;
    if (space < 1)
        return 0;
    fds[0].fd = ((struct no_seq*) handle)->pipe_fds[0];
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    return 1;
}
int snd_seq_event_input (snd_seq_t* handle, snd_seq_event_t** ev) { (void) handle; *ev = NULL; return -EAGAIN; }

/* Everything else succeeds and does nothing, or finds nothing. */
#define NOTHING(name, ...) int name (__VA_ARGS__) { return 0; }
/* A negative answer ends a loop that walks clients or ports, so such a loop finds none. */
#define NONE(name, ...) int name (__VA_ARGS__) { return -ENOENT; }
/* Zero also has to make sense as a value: snd_seq_alloc_queue hands out queue 0, and
   snd_seq_event_input_pending reports nothing waiting. Structures passed in to be filled are left
   as the caller had them. */
NOTHING (snd_seq_set_client_name, snd_seq_t* h, const char* n)
NOTHING (snd_seq_alloc_queue, snd_seq_t* h)
NOTHING (snd_seq_free_queue, snd_seq_t* h, int q)
NOTHING (snd_seq_set_queue_timer, snd_seq_t* h, int q, snd_seq_queue_timer_t* t)
NOTHING (snd_seq_delete_simple_port, snd_seq_t* h, int p)
NOTHING (snd_seq_subscribe_port, snd_seq_t* h, snd_seq_port_subscribe_t* s)
NOTHING (snd_seq_unsubscribe_port, snd_seq_t* h, snd_seq_port_subscribe_t* s)
NOTHING (snd_seq_event_input_pending, snd_seq_t* h, int f)
NOTHING (snd_seq_event_output, snd_seq_t* h, snd_seq_event_t* ev)
NOTHING (snd_seq_event_output_direct, snd_seq_t* h, snd_seq_event_t* ev)
NOTHING (snd_seq_drain_output, snd_seq_t* h)
NOTHING (snd_seq_drop_output, snd_seq_t* h)
NOTHING (snd_seq_drop_input, snd_seq_t* h)
NOTHING (snd_seq_get_queue_tempo, snd_seq_t* h, int q, snd_seq_queue_tempo_t* t)
NOTHING (snd_seq_set_queue_tempo, snd_seq_t* h, int q, snd_seq_queue_tempo_t* t)
NOTHING (snd_seq_control_queue, snd_seq_t* h, int q, int type, int value, snd_seq_event_t* ev)
NOTHING (snd_seq_remove_events, snd_seq_t* h, snd_seq_remove_events_t* r)
NOTHING (snd_seq_get_port_info, snd_seq_t* h, int p, snd_seq_port_info_t* i)
NOTHING (snd_seq_set_port_info, snd_seq_t* h, int p, snd_seq_port_info_t* i)
NOTHING (snd_seq_nonblock, snd_seq_t* h, int n)
NONE (snd_seq_query_next_client, snd_seq_t* h, snd_seq_client_info_t* i)
NONE (snd_seq_query_next_port, snd_seq_t* h, snd_seq_port_info_t* i)
NONE (snd_seq_query_port_subscribers, snd_seq_t* h, snd_seq_query_subscribe_t* q)
NONE (snd_seq_get_any_client_info, snd_seq_t* h, int c, snd_seq_client_info_t* i)
NONE (snd_seq_get_any_port_info, snd_seq_t* h, int c, int p, snd_seq_port_info_t* i)
int snd_seq_get_queue_status (snd_seq_t* h, int q, snd_seq_queue_status_t* s) { (void) h; (void) q; (void) s; return -EINVAL; }
