// The shared interface kit: every view builds from these.
import "./eyebrow.css";
import "./menu.css";
import "./page-title.css";
export { createStore, useStore, type Store } from "../core/store";
export { Icon, type IconProps } from "./Icon";
export { ICONS, isIconName, type IconName } from "./icons";
export { StatusBadge, settingsBadgeTone, type BadgeTone, type SettingsBadgeColor, type StatusBadgeProps } from "./StatusBadge";
export { relativeTime } from "./relativeTime";
export { toastStore, showToast, clearToast, useToast, type Toast } from "./toast";
export { ToastView, TOAST_SHOWN_MS, TOAST_LEAVE_MS } from "./ToastView";
export { uiPrefs, uiPrefsLoaded, loadUiPrefs, setUiPref, useUiPrefs, type UiPrefs, type UiPrefKey } from "./uiPrefs";
export { installInputNormaliser } from "./inputNormaliser";
export { LogoMark, type LogoMarkProps, type LogoScheme } from "./LogoMark";
export { TextInput, TextArea, type TextInputProps, type TextAreaProps } from "./TextField";
export {
  SetSection,
  SetSectionHeader,
  SetField,
  SetCard,
  SetRow,
  SetHairline,
  SetKbd,
  SetMonoInput,
  SetToggle,
  SetCheck,
  SetButton,
  SetNumber,
  type SetSectionProps,
  type SetSectionHeaderProps,
  type SetFieldProps,
  type SetCardProps,
  type SetRowProps,
  type SetMonoInputProps,
  type SetToggleProps,
  type SetCheckProps,
  type SetButtonProps,
  type SetButtonVariant,
  type SetNumberProps,
} from "./SettingsKit";
export { ViewBoundary, VIEW_BOUNDARY_TEXTS, ROOT_ERROR_OPTIONS, type ViewBoundaryProps } from "./ViewBoundary";
export { useLiveEffect, useReadOnce, useBusyAction, type BusyAction } from "./liveEffect";
