// Slots for the views that other parts of the front end add to the workbench. A slot
// left empty hides the view and the header button that opens it. Each filler is a
// component that the workbench mounts with `open` and `onClose` (and, for the work
// panel, `onInsertPrompt`); it connects its own view to the store's state and actions.
import type { ComponentType } from 'react';

export interface OverlayViewProps {
  open: boolean;
  onClose: () => void;
}

export interface WorkPanelSlotProps {
  /** Puts a prompt template's content into the composer. */
  onInsertPrompt: (content: string) => void;
}

export interface OnboardingSlotProps extends OverlayViewProps {
  onOpenSettings: () => void;
  onOpenOcr: () => void;
  onOpenFileAnalysis: () => void;
}

export interface OcrDialogSlotProps extends OverlayViewProps {
  onSendText: (text: string) => void;
}

export interface AiOverlaySlotProps extends OverlayViewProps {
  onAction: (text: string) => void;
}

/** The AI lab's six concept panels, lowest layer first. */
export const labPanelIds = [
  'civilization',
  'substrate',
  'syntheticCivilization',
  'ambient',
  'syntheticCognition',
  'civilizationRuntime',
] as const;
export type LabPanelId = (typeof labPanelIds)[number];

/**
 * The lab launcher (`open`, `onClose`) and its six panels. The workbench holds the
 * panels' open flags, since it hides the composer while any of them is open.
 */
export interface LabSlotProps extends OverlayViewProps {
  openPanels: Readonly<Record<LabPanelId, boolean>>;
  /** Opens a panel (the ambient panel also senses the desktop context). */
  onOpenPanel: (panel: LabPanelId) => void;
  onClosePanel: (panel: LabPanelId) => void;
}

export interface LaterViews {
  workPanel?: ComponentType<WorkPanelSlotProps>;
  ocrDialog?: ComponentType<OcrDialogSlotProps>;
  commandCenter?: ComponentType<OverlayViewProps>;
  onboarding?: ComponentType<OnboardingSlotProps>;
  privacyNotice?: ComponentType<OverlayViewProps>;
  aiOverlay?: ComponentType<AiOverlaySlotProps>;
  usageDialog?: ComponentType<OverlayViewProps>;
  platformCenter?: ComponentType<OverlayViewProps>;
  personalOs?: ComponentType<OverlayViewProps>;
  /** The lab launcher (loaded as a module of its own) and its six panels. */
  lab?: ComponentType<LabSlotProps>;
}

/** Filled in by the parts that build these views. */
export const laterViews: LaterViews = {};

/**
 * Binds the global shortcut for as long as the workbench shows it; returns the release.
 * Filled in by the desktop-bridge part; until then no shortcut is bound.
 */
export const shellHooks: {
  bindGlobalShortcut?: (shortcut: string, onError: (text: string | null) => void) => () => void;
} = {};
