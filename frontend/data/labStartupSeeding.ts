import type { Workspace } from '../knowledge/types';
import type { LabLists, PlatformValues } from './platformKeys';

/** What start-up has loaded when the lab seeds its collections. */
export interface LabSeedingInput {
  /** Every `platform_items` value as loaded (built-in records where nothing is stored). */
  platform: PlatformValues;
  /** The lab's lists as the store will hold them: stored, or seeded earlier in this run. */
  lab: LabLists;
}

/**
 * The AI lab fills its empty collections at start-up in two steps, before and after the
 * default workspace exists. Each step writes the lists it seeded (with
 * `writePlatformItem`, waiting for the writes) and returns them. The lab replaces these
 * no-op steps with its seed and build functions.
 */
export const labStartupSeeding = {
  async beforeWorkspaces(input: LabSeedingInput): Promise<Partial<LabLists>> {
    void input;
    return {};
  },
  async afterWorkspaces(
    input: LabSeedingInput & { workspaces: Workspace[] },
  ): Promise<Partial<LabLists>> {
    void input;
    return {};
  },
};
