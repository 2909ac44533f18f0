import { newId, nowMs } from '../data/ids';
import type { TimelineEvent } from './types';

export type TimelineEventFields = Pick<TimelineEvent, 'type' | 'title' | 'detail' | 'workspaceId'>;

/** A new timeline event; a missing workspace is left out of the record. */
export function createTimelineEvent(fields: TimelineEventFields): TimelineEvent {
  const event: TimelineEvent = {
    id: newId(),
    type: fields.type,
    title: fields.title,
    detail: fields.detail,
    createdAt: nowMs(),
  };
  if (fields.workspaceId) event.workspaceId = fields.workspaceId;
  return event;
}
